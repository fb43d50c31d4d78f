// How a sync run reaches its local files at the moment it uses them. A root's folder is opened as
// the user set it up; everything below it is reached through that folder without following a
// link (Beneath.h), so a subfolder swapped for a link while a run goes on leads nowhere instead
// of out of the root: an upload reads the very file it opened below the root and checks its date
// on that file, a download is staged, written and renamed into place through its folder's
// descriptor, and folders are made one component at a time.
//
// Paths given here are the sync's joined local paths (the root's folder, "/", the path below it).
//
// Thread safety: the functions are stateless; a SyncLocalFolder belongs to one transfer's thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "FileDescriptor.h"
#include "LocalFile.h"
#include "Trash.h"

namespace kc {

class SyncShellHooks;

// The folder that holds one local path of a root, opened below the root.
class SyncLocalFolder {
 public:
  // Nothing (errno set) when a folder on the way is missing, is a link or is not a folder.
  static std::optional<SyncLocalFolder> holding(const QString& rootPath, const QString& localPath);

  // The name of the path's item in the folder.
  const QString& name() const { return name_; }
  // A path through the open folder to `name` in it (Beneath::pathThrough): whatever is made,
  // written or renamed by it stays in this folder. Valid while this object lives.
  QString pathTo(const QString& name) const;
  // The path's item, through the folder.
  QString itemPath() const { return pathTo(name_); }
  // Moves the path's item to the Trash through `shell`, out of this folder by its descriptor (the
  // path is walked once, when the folder was opened), recorded there as `localPath`. Where it went
  // there, or why it stayed.
  Trash::Outcome moveItemToTrash(SyncShellHooks& shell, const QString& localPath) const;

 private:
  SyncLocalFolder(FileDescriptor folder, QString name) : folder_(std::move(folder)), name_(std::move(name)) {}

  FileDescriptor folder_;
  QString name_;
};

namespace SyncLocalFiles {

// The regular file at `localPath`, opened below the root to be read; nothing (errno set)
// otherwise.
std::optional<LocalFile> openToUpload(const QString& rootPath, const QString& localPath);
// The modification date of the opened file now; invalid when it cannot be read.
QDateTime modificationDate(const LocalFile& file);
// Makes the folder at `localPath` (and missing folders on the way) below the root and gives it
// `modDate`; false when a component is a link or a file, or a folder cannot be made or dated.
bool makeFolder(const QString& rootPath, const QString& localPath, const QDateTime& modDate);

}  // namespace SyncLocalFiles
}  // namespace kc
