// A logged-in account on the fake service for the browser's tests, through the real backend of
// the storage type (1 the engine's storage, 2 the scripted HTTP storage): a private home, the
// bundle's resources, a manual main queue (the test's thread is the main thread: listings end
// when it drains the queue), recorded alerts and process exits.
//
// Verbs: putFolder() and putFile() go through a fresh backend object, as the application stores,
// so that the engine's own record of the listings it fetched stays true; seed() writes the fake's
// account directly and serves only before the first listing of that folder. list() asks a node
// for its children and drains the main queue until the merged listing is published.
//
// Type 1 starts the engine on the fixed command port: test programs using this take the CTest
// resource lock "engine_port".
//
// Thread safety: make, use and destroy it on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>

#include "Dispatch.h"
#include "FileItem.h"
#include "FileManagerUtil.h"
#include "Properties.h"
#include "Storage.h"
#include "SyncManager.h"
#include "ThumbnailFileManager.h"
#include "testsupport/backends/BackendTestCloud.h"

namespace kc::testing {

class BrowserTestCloud {
 public:
  // Long enough for a listing through the engine on a loaded machine; a hang fails the test.
  static constexpr std::chrono::milliseconds kListingTimeLimit{60000};

  explicit BrowserTestCloud(qint64 storageType) : backend_(storageType) {}
  ~BrowserTestCloud() {
    Dispatch::waitForGlobalQueue();
    mainQueue().drain();
    SyncManager::resetSharedInstance();
    ThumbnailFileManager::resetSharedInstance();
    Properties::resetSharedInstance();
  }
  BrowserTestCloud(const BrowserTestCloud&) = delete;
  BrowserTestCloud& operator=(const BrowserTestCloud&) = delete;

  qint64 storageType() const { return backend_.storageType(); }
  BackendTestCloud& backend() { return backend_; }
  fakecloud::AccountModel& model() { return backend_.model(); }
  ScriptedAlerts& alerts() { return backend_.cloud().alerts(); }
  RecordingSyncAndBackup& syncAndBackup() { return backend_.cloud().syncAndBackup(); }
  ManualMainQueue& mainQueue() { return *std::dynamic_pointer_cast<ManualMainQueue>(Dispatch::mainQueue()); }

  // The folder and its missing parents.
  void putFolder(const QString& path) {
    QString made;
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      made += QLatin1Char('/') + component;
      const std::shared_ptr<Storage> storage = Storage::storage();
      storage->mkdir(made, QDateTime());
      ASSERT_EQ(storage->error(), std::nullopt) << made.toStdString();
    }
  }
  // A file holding the bytes, dated `modDate` (to the second), in its folder made where missing.
  void putFile(const QString& path, const QByteArray& bytes,
               const QDateTime& modDate = QDateTime::fromSecsSinceEpoch(1600000000)) {
    putFolder(path.left(path.lastIndexOf(QLatin1Char('/'))));
    const QString local = Util::temporaryFile();
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const std::shared_ptr<Storage> storage = Storage::storage();
    storage->uploadFileFromLocalPath(local, path, modDate, QStringLiteral("overwrite"), {});
    Dispatch::waitForGlobalQueue();  // a picture's thumbnail goes up after the call returned
    QFile::remove(local);
    ASSERT_EQ(storage->error(), std::nullopt) << path.toStdString();
  }
  // Moves the item to the cloud trash.
  void putInTrash(const QString& path) {
    const std::shared_ptr<Storage> storage = Storage::storage();
    storage->remove(path, false);
    ASSERT_EQ(storage->error(), std::nullopt) << path.toStdString();
  }
  // A file written into the fake's account directly; its upload marked unfinished when asked.
  void seed(const QString& path, const QByteArray& bytes, bool uploadFinished = true) {
    backend_.seed(path, bytes);
    if (!uploadFinished) model().SetUploadComplete(backend_.at(path)->fileNo, 0);
  }

  // Lists the node when it needs it and waits for the merge; true when it completed.
  bool list(const FileItem::Ptr& node) {
    return waitFor([&](std::function<void(bool)> done) { node->updateChildren(std::move(done)); });
  }
  // The same for every folder of the node's subtree.
  bool listSubtree(const FileItem::Ptr& node) {
    return waitFor([&](std::function<void(bool)> done) { node->updateSubtree(std::move(done)); });
  }
  // Drains the main queue until `done` holds.
  bool drainUntil(const std::function<bool()>& done) {
    return mainQueue().drainUntil(done, kListingTimeLimit);
  }

 private:
  bool waitFor(const std::function<void(std::function<void(bool)>)>& start) {
    auto outcome = std::make_shared<std::optional<bool>>();
    start([outcome](bool complete) { *outcome = complete; });
    EXPECT_TRUE(drainUntil([&] { return outcome->has_value(); })) << "the listing never ended";
    return outcome->value_or(false);
  }

  BackendTestCloud backend_;
};

}  // namespace kc::testing
