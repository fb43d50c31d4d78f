/*
 * Decides where a drop lands and whether it is allowed, keeping no state. The target functions
 * turn the place under the pointer into a folder node or null. pathsMayMoveInto() compares plain
 * path strings, and droppedLocalFiles() handles drags that carry URLs.
 */
#include "DropRules.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include "CloudPaths.h"

namespace kc::DropRules {

bool fileViewsAcceptDropsIn(const FileItem::Ptr& shown) {
  return shown && !shown->isTrash() && !shown->isTrashSearch() && !shown->isSearch();
}

namespace {

// A drop onto a view's background lands in the shown folder, unless it is the top of the cloud.
FileItem::Ptr backgroundTarget(const FileItem::Ptr& shown) { return shown->isTop() ? nullptr : shown; }

}  // namespace

FileItem::Ptr sidebarTarget(const FileItem::Ptr& entry, bool ontoEntry) {
  return ontoEntry ? entry : nullptr;
}

FileItem::Ptr listViewTarget(const FileItem::Ptr& shown, const FileItem::Ptr& itemThere) {
  // backgroundTarget() dereferences the node, so a null one must be turned away first.
  if (!shown) return nullptr;
  return itemThere && itemThere->isDirectory() ? itemThere : backgroundTarget(shown);
}

FileItem::Ptr iconViewTarget(const FileItem::Ptr& shown, const FileItem::Ptr& itemThere, bool ontoItem) {
  if (!shown) return nullptr;
  if (!ontoItem) return backgroundTarget(shown);
  return itemThere && itemThere->isDirectory() ? itemThere : nullptr;
}

bool pathsMayMoveInto(const QStringList& paths, const QString& targetPath, const QString& sourceShownPath) {
  if (!sourceShownPath.isEmpty() && sourceShownPath == targetPath) return false;
  for (const QString& path : paths) {
    // Dragging "/Sync/a" to "/Sync/a/b" is refused here; one such path refuses the whole drag.
    if (isCloudPathSameOrBelow(targetPath, path)) return false;
  }
  return true;
}

std::optional<QStringList> droppedLocalFiles(const QMimeData& data) {
  const QList<QUrl> urls = data.urls();
  if (urls.isEmpty()) return std::nullopt;
  QStringList paths;
  for (const QUrl& url : urls) {
    // One unusable URL rejects the drop as a whole, so the caller never gets a partial list.
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return std::nullopt;
    paths.append(QDir::cleanPath(url.toLocalFile()));
  }
  return paths;
}

}  // namespace kc::DropRules
