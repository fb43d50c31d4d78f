#include "backup/KCBrowserHistoryHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"

namespace kc {

using KCExtensions::stringForKey;

KCBrowserHistoryHTMLWriter::KCBrowserHistoryHTMLWriter() {
  setTemplateName(QString::fromLatin1(kKCHTMLTemplateTable));
}

bool KCBrowserHistoryHTMLWriter::buildHTML() {
  return buildTableHTML("history", "history-head", "KCSettingTypeBrowserHistory", /*withJQuery=*/false,
                        /*withRowIds=*/false, [](const QVariantMap& element) {
                          return tableCell(escaped(stringForKey(element, "title"))) +
                                 tableCell(escaped(stringForKey(element, "url"))) +
                                 tableCell(escaped(stringForKey(element, "visited_date"))) +
                                 tableCell(escaped(stringForKey(element, "visit_count")));
                        });
}

}  // namespace kc
