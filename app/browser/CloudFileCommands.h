// The cloud calls behind a cloud file window's file commands, without the window: delete (into the
// cloud trash), move, rename, restore, shred, empty the trash and make a new folder. Each call goes
// through the backend object the commands object was made with, logs its failure under the
// command's message number and answers the backend's error (nothing on success). The calls block
// for the round trip: the window runs them on Dispatch's pool (FileCommandRunner).
//
// Thread safety: one object per command, used on one thread at a time.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "Error.h"

namespace kc {

class Storage;

// A command over several items stops at its first failure, whose error names that item's cloud
// path (failedPath()). A refusal made without asking the cloud (a folder into itself, a trash that
// cannot be read) is an error of the domain kFileCommandDomain.
inline const QString kFileCommandDomain = QStringLiteral("CloudFileCommands");
Error failedAt(const QString& path, Error error);
Error refusedAt(const QString& path, const QString& reason);
QString failedPath(const Error& error);

class CloudFileCommands {
 public:
  // Storage::storage() when none is given.
  explicit CloudFileCommands(std::shared_ptr<Storage> storage = nullptr);

  // False when the backend keeps no trash that would say where deleted items went.
  bool keepsTrash() const;
  std::optional<Error> remove(const QString& path);
  std::optional<Error> move(const QString& path, const QString& dstFolderPath);
  std::optional<Error> rename(const QString& path, const QString& newName);
  std::optional<Error> restore(const QString& path, std::optional<quint64> fileNumber);
  std::optional<Error> shred(const QString& path, std::optional<quint64> fileNumber);
  std::optional<Error> shredAll();
  // Lists the folder and makes a folder in it named `baseName`, numbered past the names the folder
  // holds (NewFolderName.h). One at a time in the process: two commands in a row would otherwise
  // both list before either made its folder, choose the same name, and the second mkdir of the
  // folder the first one made succeeds, so one folder appears and nothing is said.
  std::optional<Error> makeNewFolder(const QString& folderPath, const QString& baseName);

 private:
  const std::shared_ptr<Storage> storage_;
};

}  // namespace kc
