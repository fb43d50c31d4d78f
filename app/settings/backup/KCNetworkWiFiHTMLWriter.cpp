/*
 * Fills the table template with one row per entry of the "wifi" payload.
 */
#include "backup/KCNetworkWiFiHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"

namespace kc {

using KCExtensions::stringForKey;

KCNetworkWiFiHTMLWriter::KCNetworkWiFiHTMLWriter() {
  setTemplateName(QString::fromLatin1(kKCHTMLTemplateTable));
}

bool KCNetworkWiFiHTMLWriter::buildHTML() {
  // The script and the row ids are both switched on, because the check box in the last cell acts
  // on its own row.
  return buildTableHTML("wifi", "wifi-head", "KCSettingTypeNetworkWiFi", /*withJQuery=*/true,
                        /*withRowIds=*/true, [](const QVariantMap& element) {
                          // Cell order must match "wifi-head"; the check box follows the password
                          // it shows.
                          return tableCell(escaped(stringForKey(element, "ssid"))) +
                                 tableCell(escaped(stringForKey(element, "name"))) +
                                 tableCell(escaped(stringForKey(element, "security"))) +
                                 maskedPasswordCell(stringForKey(element, "password")) + checkBoxCell();
                        });
}

}  // namespace kc
