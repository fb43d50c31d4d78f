// The bookmarks page: the bookmark tree as nested lists, a link per bookmark and a bold item per
// folder followed by the folder's own list.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include <QVariantList>

#include "backup/KCBrowserHTMLWriter.h"

namespace kc {

class KCBrowserBookmarkHTMLWriter : public KCBrowserHTMLWriter {
 public:
  KCBrowserBookmarkHTMLWriter();

  // "<ul>", an item per node ("url" a link, "folder" a bold title and a list holding the list of
  // its children; other kinds nothing), "</ul>"; titles and addresses escaped. Only http, https,
  // ftp and file addresses become links; others are shown as text after the title.
  static QString bookmarksStringOfChildren(const QVariantList& nodes);

 protected:
  bool buildHTML() override;
};

}  // namespace kc
