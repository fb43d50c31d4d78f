/*
 * Builds the installed applications table: the constructor picks the table template, and
 * buildHTML() gives buildTableHTML() a callback that turns one element into its cells.
 */
#include "backup/KCSystemApplicationHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"

namespace kc {

using KCExtensions::stringForKey;

KCSystemApplicationHTMLWriter::KCSystemApplicationHTMLWriter() {
  setTemplateName(QString::fromLatin1(kKCHTMLTemplateTable));
}

bool KCSystemApplicationHTMLWriter::buildHTML() {
  return buildTableHTML("application", "application-head", "KCSettingTypeSystemApplication",
                        /*withJQuery=*/false, /*withRowIds=*/false, [](const QVariantMap& element) {
                          // Values are escaped before they become cells, so markup characters in
                          // an application's name stay text.
                          return tableCell(escaped(stringForKey(element, "path"))) +
                                 tableCell(escaped(stringForKey(element, "name"))) +
                                 tableCell(escaped(stringForKey(element, "version")));
                        });
}

}  // namespace kc
