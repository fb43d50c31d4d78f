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
  if (!adapter) return false;
  if (const std::optional<Error> refusal = adapter->bookmarksImportRefusal()) {
    KC_LOG("", "Failed:%s", qUtf8Printable(refusal->description));
    reportReason(*refusal);
    return false;
  }
  return adapter->loadBookmarksObject(*payload);
}

}  // namespace kc
