/*
 * Runs file commands against the cloud storage and returns each failure as an optional error,
 * empty on success. The storage calls give no result here, so each command asks the storage for
 * its error straight afterwards through failureOf(), which also logs it. The free functions attach
 * the path concerned to an error and read it back.
 */
#include "CloudFileCommands.h"

#include <QDateTime>
#include <mutex>

#include "AppLog.h"
#include "NewFolderName.h"
#include "Storage.h"

namespace kc {
namespace {

const QString kFailedPathKey = QStringLiteral("failedPath");

// The backend's error after a call, logged as the failure of `call` under the message number.
std::optional<Error> failureOf(Storage& storage, const char* number, const char* call) {
  std::optional<Error> error = storage.error();
  if (error) KC_LOG(number, "Failed:%s[%s]", call, qUtf8Printable(error->description));
  return error;
}

}  // namespace

// Works on its own copy of the error; a path attached earlier is replaced.
Error failedAt(const QString& path, Error error) {
  error.userInfo.insert(kFailedPathKey, path);
  return error;
}

Error refusedAt(const QString& path, const QString& reason) {
  return failedAt(path, Error{kFileCommandDomain, 0, reason});
}

// Gives an empty string for an error that carries no path.
QString failedPath(const Error& error) { return error.userInfo.value(kFailedPathKey).toString(); }

CloudFileCommands::CloudFileCommands(std::shared_ptr<Storage> storage)
    : storage_(storage ? std::move(storage) : Storage::storage()) {}

bool CloudFileCommands::keepsTrash() const { return storage_->isGetTrashList(); }

std::optional<Error> CloudFileCommands::remove(const QString& path) {
  storage_->remove(path, false);
  return failureOf(*storage_, "M-00101", "Storage::remove:");
}

std::optional<Error> CloudFileCommands::move(const QString& path, const QString& dstFolderPath) {
  storage_->move(path, dstFolderPath);
  return failureOf(*storage_, "", "Storage::move:dstCloudParentPath:");
}

std::optional<Error> CloudFileCommands::rename(const QString& path, const QString& newName) {
  storage_->rename(path, newName);
  return failureOf(*storage_, "M-00102", "Storage::rename:newName:");
}

std::optional<Error> CloudFileCommands::restore(const QString& path, std::optional<quint64> fileNumber) {
  storage_->restore(path, fileNumber);
  return failureOf(*storage_, "M-00104", "Storage::restore:fileNumber:");
}

std::optional<Error> CloudFileCommands::shred(const QString& path, std::optional<quint64> fileNumber) {
  storage_->shred(path, fileNumber);
  return failureOf(*storage_, "M-00105", "Storage::shred:fileNumber:");
}

std::optional<Error> CloudFileCommands::shredAll() {
  storage_->shredAll();
  return failureOf(*storage_, "M-00109", "Storage::shredAll");
}

std::optional<Error> CloudFileCommands::makeNewFolder(const QString& folderPath, const QString& baseName) {
  // Static, so it is shared by all instances: two calls at once could otherwise read the same
  // listing and choose the same name.
  static std::mutex listAndMake;
  const std::lock_guard<std::mutex> oneAtATime(listAndMake);
  const QList<CloudEntry> entries = storage_->getList(folderPath);
  // Without a listing the taken names are unknown, so no folder is made.
  if (std::optional<Error> error = failureOf(*storage_, "", "Storage::getList:")) return error;
  QStringList names;
  for (const CloudEntry& entry : entries) names.append(entry.name);
  storage_->mkdir(folderPath + u'/' + newFolderName(names, baseName), QDateTime());
  return failureOf(*storage_, "", "Storage::mkdir:");
}

}  // namespace kc
