#include "DropRules.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include "CloudPaths.h"

namespace kc::DropRules {

bool fileViewsAcceptDropsIn(const FileItem::Ptr& shown) {
  return shown && !shown->isTrash() && !shown->isTrashSearch() && !shown->isSearch();
}

FileItem::Ptr sidebarTarget(const FileItem::Ptr& entry, bool ontoEntry) {
  return ontoEntry ? entry : nullptr;
}

FileItem::Ptr listViewTarget(const FileItem::Ptr& shown, int row) {
  if (!shown) return nullptr;
  const QList<FileItem::Ptr>& children = shown->children();
  if (row >= 0 && row < children.size() && children[row]->isDirectory()) return children[row];
  return shown;
}

FileItem::Ptr iconViewTarget(const FileItem::Ptr& shown, int index, bool ontoItem) {
  if (!shown) return nullptr;
  if (!ontoItem) return shown;
  const QList<FileItem::Ptr>& children = shown->children();
  if (index < 0 || index >= children.size() || !children[index]->isDirectory()) return nullptr;
  return children[index];
}

bool pathsMayMoveInto(const QStringList& paths, const QString& targetPath, const QString& sourceShownPath) {
  if (!sourceShownPath.isEmpty() && sourceShownPath == targetPath) return false;
  for (const QString& path : paths) {
    if (isCloudPathSameOrBelow(targetPath, path)) return false;
  }
  return true;
}

std::optional<QStringList> droppedLocalFiles(const QMimeData& data) {
  const QList<QUrl> urls = data.urls();
  if (urls.isEmpty()) return std::nullopt;
  QStringList paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return std::nullopt;
    paths.append(QDir::cleanPath(url.toLocalFile()));
  }
  return paths;
}

}  // namespace kc::DropRules
