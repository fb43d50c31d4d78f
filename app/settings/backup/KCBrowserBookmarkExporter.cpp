#include "backup/KCBrowserBookmarkExporter.h"

namespace kc {

KCBrowserBookmarkExporter::KCBrowserBookmarkExporter() {
  setItem(KCSettingTypeBrowserBookmark, CreateKCAttributes(1, 1, 0, 0));
}

std::optional<QVariantMap> KCBrowserBookmarkExporter::JSONObject() {
  return browserJSONObject("bookmarks", &KCBrowser::bookmarksObject);
}

}  // namespace kc
