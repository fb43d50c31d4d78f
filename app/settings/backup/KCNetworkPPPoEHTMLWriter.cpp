/*
 * Fills the table template with one row per entry of the "pppoe" payload.
 */
#include "backup/KCNetworkPPPoEHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"

namespace kc {

using KCExtensions::stringForKey;

KCNetworkPPPoEHTMLWriter::KCNetworkPPPoEHTMLWriter() {
  setTemplateName(QString::fromLatin1(kKCHTMLTemplateTable));
}

bool KCNetworkPPPoEHTMLWriter::buildHTML() {
  // Row ids and the script go together: the check box needs both to find and show its row's
  // password.
  return buildTableHTML("pppoe", "pppoe-head", "KCSettingTypeNetworkPPPoE", /*withJQuery=*/true,
                        /*withRowIds=*/true, [](const QVariantMap& element) {
                          // Cell order must match the columns of "pppoe-head".
                          return tableCell(escaped(stringForKey(element, "name"))) +
                                 tableCell(escaped(stringForKey(element, "account"))) +
                                 maskedPasswordCell(stringForKey(element, "password")) + checkBoxCell();
                        });
}

}  // namespace kc
