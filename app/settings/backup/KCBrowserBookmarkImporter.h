// Imports bookmarks (setting type 2): the "bookmarks" payload of export.json becomes one new
// folder of the context's browser (KCSafari.h, KCFirefox.h, KCChrome.h); a Chrome-kind item goes
// into the installed installation of the item's application name ("Chrome", "Chromium"), else
// into the current one. Without a browser type nothing is written and the import fails; a browser
// that cannot take bookmarks here (a Chrome kind without a profile yet) fails it with that reason
// (KCBrowser::bookmarksImportRefusal), which the item's error text then names.
//
// Thread safety: as KCImporter.
#pragma once

#include "backup/KCBrowserImporter.h"

namespace kc {

class KCBrowserBookmarkImporter : public KCBrowserImporter {
 protected:
  bool loadJSONObject() override;
};

}  // namespace kc
