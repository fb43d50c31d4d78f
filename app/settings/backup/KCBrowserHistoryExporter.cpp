#include "backup/KCBrowserHistoryExporter.h"

namespace kc {

KCBrowserHistoryExporter::KCBrowserHistoryExporter() {
  setItem(KCSettingTypeBrowserHistory, CreateKCAttributes(1, 0, 0, 0));
}

std::optional<QVariantMap> KCBrowserHistoryExporter::JSONObject() {
  return browserJSONObject("history", &KCBrowser::historyObject);
}

}  // namespace kc
