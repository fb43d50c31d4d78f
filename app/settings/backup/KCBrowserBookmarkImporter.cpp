#include "backup/KCBrowserBookmarkImporter.h"

#include "AppLog.h"
#include "core/ChromeInstallations.h"

namespace kc {

bool KCBrowserBookmarkImporter::loadJSONObject() {
  KC_LOG("", "browser_bookmark import");
  const std::optional<QVariant> payload = payloadForKey(QStringLiteral("bookmarks"));
  if (!payload) return false;
  // A Chrome or Chromium item goes into its own installation when that one is installed here.
  const ChromeInstallations::Selection selection(ChromeInstallations::forApplication(context().appName()));
  const std::unique_ptr<KCBrowser> adapter = browser();
  return adapter && adapter->loadBookmarksObject(*payload);
}

}  // namespace kc
