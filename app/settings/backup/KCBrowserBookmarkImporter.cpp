#include "backup/KCBrowserBookmarkImporter.h"

#include "AppLog.h"

namespace kc {

bool KCBrowserBookmarkImporter::loadJSONObject() {
  KC_LOG("", "browser_bookmark import");
  const std::optional<QVariant> payload = payloadForKey(QStringLiteral("bookmarks"));
  if (!payload) return false;
  const std::unique_ptr<KCBrowser> adapter = browser();
  return adapter && adapter->loadBookmarksObject(*payload);
}

}  // namespace kc
