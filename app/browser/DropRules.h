// The rules of a drop onto a cloud file window, as pure functions of the place under the pointer
// and the dragged data: which folder a drop lands in, whether the dragged cloud paths may move
// there, and which local files a drag from outside the application carries.
//
// Places: the sidebar takes a drop onto an entry only (between or below the entries it refuses).
// The list view drops onto the folder row under the pointer, else into the shown folder (so a
// file row stands for the shown folder). The icon view drops onto a folder icon, refuses a file
// icon, and drops into the shown folder between the icons; a drop said to be onto an icon where
// there is none is refused. The file views take no drop while they show nothing, the trash, a
// search of it or a search result. At the top of the cloud, which is no folder but the sidebar's
// roots, the file views drop onto a root's row or icon only, never into the top itself.
//
// Thread safety: stateless; main thread (it reads the nodes).
#pragma once

#include <QStringList>
#include <optional>

#include "FileItem.h"

class QMimeData;

namespace kc::DropRules {

bool fileViewsAcceptDropsIn(const FileItem::Ptr& shown);
// The drop's folder; null when the drop is refused there. `itemThere` is the node the view shows
// under the pointer (its model's row, which a listing merged since may have moved among the
// folder's children), null for none.
FileItem::Ptr sidebarTarget(const FileItem::Ptr& entry, bool ontoEntry);
FileItem::Ptr listViewTarget(const FileItem::Ptr& shown, const FileItem::Ptr& itemThere);
FileItem::Ptr iconViewTarget(const FileItem::Ptr& shown, const FileItem::Ptr& itemThere, bool ontoItem);

// Whether the cloud paths dragged from a window showing `sourceShownPath` (empty: none known)
// may go into the folder: not into the folder they were dragged from, and no folder into itself
// or below itself (the paste's rule).
bool pathsMayMoveInto(const QStringList& paths, const QString& targetPath, const QString& sourceShownPath);

// The local paths of the dragged file URLs, in drag order, as the file system spells them;
// nothing when there are none or any URL is not a local file.
std::optional<QStringList> droppedLocalFiles(const QMimeData& data);

}  // namespace kc::DropRules
