#include "backup/KCBrowserCookieHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"

namespace kc {

using KCExtensions::stringForKey;

KCBrowserCookieHTMLWriter::KCBrowserCookieHTMLWriter() {
  setTemplateName(QString::fromLatin1(kKCHTMLTemplateTable));
}

bool KCBrowserCookieHTMLWriter::buildHTML() {
  return buildTableHTML("cookie", "cookie-head", "KCSettingTypeBrowserCookie", /*withJQuery=*/false,
                        /*withRowIds=*/false, [](const QVariantMap& element) {
                          return tableCell(escaped(stringForKey(element, "domain"))) +
                                 tableCell(escaped(stringForKey(element, "path"))) +
                                 tableCell(escaped(stringForKey(element, "name"))) +
                                 tableCell(escaped(stringForKey(element, "value")));
                        });
}

}  // namespace kc
