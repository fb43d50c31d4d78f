// Sync runs between a local folder and an account in the fake service, reached through the real
// Storage of the scripted HTTP backend. A test changes either side with the same verbs, runs one
// sync and compares both sides as printable trees, and the state file.
#include "SyncManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "FileManagerUtil.h"
#include "MorvaneServer.h"
#include "MorvaneStorage.h"
#include "QtTestPrinters.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

const QDateTime kBase = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

class RecordingShell : public SyncShellHooks {
 public:
  explicit RecordingShell(QString trash) : trash_(std::move(trash)) {}
  bool onlineFlag() override {
    if (onOnlineCheck) onOnlineCheck();
    return true;
  }
  void showDeskTopMessage(const QString& title, const QString& message, int) override {
    messages.append(title + ": " + message);
  }
  bool moveToTrash(const QString& path) override {
    trashed.append(QFileInfo(path).fileName());
    return QFile::rename(path, trash_ + "/" + QFileInfo(path).fileName());
  }
  QStringList messages;
  QStringList trashed;
  std::function<void()> onOnlineCheck;

 private:
  QString trash_;
};

// The local files as a user's own (the tests may run as root, whose files the scan leaves out),
// with reads of chosen folders failing.
class UserFiles : public FileAttributeSource {
 public:
  std::optional<QStringList> contentsOfDirectory(const QString& path, Error& error) const override {
    if (unreadable.contains(path)) {
      error = Error{kErrorDomain, EACCES, "unreadable: " + path};
      return std::nullopt;
    }
    return FileAttributeSource::contentsOfDirectory(path, error);
  }
  std::optional<FileAttributes> attributesOfItem(const QString& path, Error& error) const override {
    std::optional<FileAttributes> attributes = FileAttributeSource::attributesOfItem(path, error);
    if (attributes) attributes->ownerId = 1000;
    return attributes;
  }
  bool isWritableFile(const QString&) const override { return true; }
  QStringList unreadable;
};

class RecordingBrowser : public SyncBrowserHooks {
 public:
  void cloudFileNeedsDisplay() override {}
};

class SyncFixture : public ::testing::Test {
 public:
  SyncFixture() {
    EXPECT_TRUE(morvane_.Start());
    account_.web().Handler().SetMorvaneServer([this] { return morvane_.ServerEntry(); });
    EXPECT_EQ(server().getStorageServerInfo(), Server::kSuccess);
    EXPECT_EQ(server().getContractInfo(), Server::kSuccess);
    Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
    QDir().mkpath(localRoot_);
    QDir().mkpath(trash_);
    cloud()->mkdir(kCloudRoot, kBase);
  }
  ~SyncFixture() override { account_.web().Handler().SetMorvaneServer(nullptr); }

  static Server& server() { return testing::StorageTestAccount::server(); }
  static std::shared_ptr<Storage> cloud() { return Storage::storage(); }
  QString home(const QString& name) const {
    return QString::fromStdString((account_.home().path() / name.toStdString()).string());
  }

  // The change verbs, the same for both sides. Dates are seconds after kBase.
  void writeLocal(const QString& path, const QByteArray& bytes, qint64 secs) {
    const QString full = localRoot_ + path;
    QDir().mkpath(QFileInfo(full).path());
    QFile out(full);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    ASSERT_TRUE(Util::setModificationDate(full, kBase.addSecs(secs)));
  }
  void writeCloud(const QString& path, const QByteArray& bytes, qint64 secs) {
    const QString staged = Util::temporaryFile();
    QFile out(staged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    std::shared_ptr<Storage> storage = cloud();
    storage->uploadFromLocalPath(staged, kCloudRoot + path, kBase.addSecs(secs), false, "overwrite", {});
    ASSERT_EQ(storage->error(), std::nullopt);
    QFile::remove(staged);
  }
  void removeLocal(const QString& path) { ASSERT_TRUE(QFile::remove(localRoot_ + path)); }
  void removeCloud(const QString& path) {
    std::shared_ptr<Storage> storage = cloud();
    storage->remove(kCloudRoot + path, false);
    ASSERT_EQ(storage->error(), std::nullopt);
  }

  SyncRunResult syncOnce() { return manager_.syncOnce({SyncRoot(localRoot_, kCloudRoot, {"*"})}); }

  // "path  seconds  content" per file, "path/" per folder, in path order.
  QString localTree() const {
    QStringList lines;
    QDirIterator it(localRoot_, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo info(it.next());
      const QString path = info.filePath().mid(localRoot_.size());
      if (info.isDir()) {
        lines.append(path + "/");
      } else {
        QFile in(info.filePath());
        in.open(QIODevice::ReadOnly);
        lines.append(
            QString("%1  %2  %3").arg(path).arg(kBase.secsTo(info.lastModified())).arg(in.readAll()));
      }
    }
    lines.sort();
    return lines.join('\n');
  }
  QString cloudTree() const {
    QStringList lines;
    std::shared_ptr<Storage> storage = cloud();
    for (const CloudEntry& entry : storage->getListAll(kCloudRoot)) {
      const QString path = entry.path.mid(kCloudRoot.size());
      if (entry.isDirectory) {
        lines.append(path + "/");
        continue;
      }
      const QString fetched = Util::temporaryFile();
      std::shared_ptr<Storage> download = cloud();
      download->downloadFromCloudPath(entry.path, fetched, entry.modDate, entry.size, false, {});
      QFile in(fetched);
      in.open(QIODevice::ReadOnly);
      lines.append(QString("%1  %2  %3").arg(path).arg(kBase.secsTo(entry.modDate)).arg(in.readAll()));
      QFile::remove(fetched);
    }
    EXPECT_EQ(storage->error(), std::nullopt);
    lines.sort();
    return lines.join('\n');
  }
  // The names in the cloud trash.
  QStringList cloudTrash() {
    QStringList names;
    for (const fakecloud::BinEntry& bin : account_.model().Bin())
      names.append(QString::fromStdU16String(bin.entry.name));
    names.sort();
    return names;
  }
  // The stored-bytes key of every cloud file: a new upload changes it.
  std::map<QString, uint64_t> storedKeys() {
    std::map<QString, uint64_t> keys;
    std::shared_ptr<Storage> storage = cloud();
    for (const CloudEntry& entry : storage->getListAll(kCloudRoot)) {
      if (auto found = account_.model().FindPath(entry.path.toStdU16String()))
        keys[entry.path] = found->storageFileNo;
    }
    return keys;
  }
  QStringList recordedPaths(const QString& key) const {
    QStringList paths = SyncState::load(stateFile_).root(key).keys();
    paths.sort();
    return paths;
  }

  static inline const QString kCloudRoot = QStringLiteral("/Sync");
  testing::StorageTestAccount account_{MorvaneStorage::kStorageType};
  fakecloud::MorvaneServer morvane_{account_.model()};
  const QString localRoot_ = home("Sync");
  const QString trash_ = home("Trash");
  const QString stateFile_ = home("sync.plist");
  RecordingShell shell_{trash_};
  RecordingBrowser browser_;
  UserFiles files_;
  quint64 diskFree_ = quint64(1) << 40;
  SyncManager manager_{stateFile_, shell_, browser_, {files_, [this] { return diskFree_; }}};
};

TEST_F(SyncFixture, FirstRunCopiesBothWaysAndASecondRunTransfersNothing) {
  writeLocal("/mine.txt", "local bytes", 10);
  writeLocal("/docs/notes.txt", "notes", 20);
  writeCloud("/theirs.txt", "cloud bytes", 30);
  writeLocal("/same.txt", "same", 40);
  writeCloud("/same.txt", "same", 40);

  ASSERT_TRUE(syncOnce().completed);
  const QString expected =
      "/docs/\n/docs/notes.txt  20  notes\n/mine.txt  10  local bytes\n/same.txt  40  same\n/theirs.txt  30  "
      "cloud bytes";
  EXPECT_EQ(localTree(), expected);
  EXPECT_EQ(cloudTree(), expected);
  const QStringList all{"/docs", "/docs/notes.txt", "/mine.txt", "/same.txt", "/theirs.txt"};
  EXPECT_EQ(recordedPaths(localRoot_), all);
  EXPECT_EQ(recordedPaths(kCloudRoot), all);

  const auto keys = storedKeys();
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(storedKeys(), keys);
  EXPECT_EQ(localTree(), expected);
  EXPECT_TRUE(cloudTrash().isEmpty());
  EXPECT_TRUE(shell_.trashed.isEmpty());
}

TEST_F(SyncFixture, ChangesOnOneSideReachTheOther) {
  writeLocal("/deleted-here.txt", "a", 0);
  writeLocal("/deleted-there.txt", "b", 0);
  writeLocal("/newer-here.txt", "old", 0);
  writeLocal("/newer-there.txt", "old", 0);
  ASSERT_TRUE(syncOnce().completed);

  removeLocal("/deleted-here.txt");
  removeCloud("/deleted-there.txt");
  writeLocal("/newer-here.txt", "new here", 50);
  writeCloud("/newer-there.txt", "new there", 60);
  const QStringList trashedByTheChanges = cloudTrash();
  ASSERT_TRUE(syncOnce().completed);

  EXPECT_EQ(localTree(),
            "/deleted-there.txt  0  b\n/newer-here.txt  50  new here\n/newer-there.txt  60  new there");
  EXPECT_EQ(cloudTree(), "/newer-here.txt  50  new here\n/newer-there.txt  60  new there");
  QStringList trashedBySync = cloudTrash();
  for (const QString& name : trashedByTheChanges) trashedBySync.removeOne(name);
  EXPECT_EQ(trashedBySync, (QStringList{"deleted-here.txt", "newer-here.txt"}));
  EXPECT_EQ(shell_.trashed, QStringList{"newer-there.txt"});
  // The file deleted in the cloud stays local and is not uploaded again, until it changes.
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(cloudTree(), "/newer-here.txt  50  new here\n/newer-there.txt  60  new there");
  writeLocal("/deleted-there.txt", "b2", 70);
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(cloudTree(),
            "/deleted-there.txt  70  b2\n/newer-here.txt  50  new here\n/newer-there.txt  60  new there");
}

TEST_F(SyncFixture, LockFilesAndInvalidNamesStayLocal) {
  writeLocal("/~$report.docx", "lock", 0);
  writeLocal("/ends-in-dot.", "x", 0);
  writeLocal("/a:b", "x", 0);
  writeLocal("/fine.txt", "x", 0);
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(cloudTree(), "/fine.txt  0  x");
}

// A local listing that cannot be trusted must not read as "everything was deleted here".
TEST_F(SyncFixture, ARootWhoseLocalListingFailsIsLeftAloneWithItsState) {
  writeLocal("/a.txt", "a", 0);
  writeLocal("/docs/b.txt", "b", 0);
  ASSERT_TRUE(syncOnce().completed);
  const QString cloudBefore = cloudTree();
  const QStringList recorded = recordedPaths(localRoot_);
  const QString moved = home("moved-away");

  const std::vector<std::pair<const char*, std::function<void(bool)>>> faults{
      {"unreadable root", [&](bool on) { files_.unreadable = on ? QStringList{localRoot_} : QStringList{}; }},
      {"unreadable subfolder",
       [&](bool on) { files_.unreadable = on ? QStringList{localRoot_ + "/docs"} : QStringList{}; }},
      {"missing root",
       [&](bool on) {
         ASSERT_TRUE(on ? QDir().rename(localRoot_, moved) : QDir().rename(moved, localRoot_));
       }},
  };
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    fault(true);
    EXPECT_TRUE(syncOnce().completed);
    fault(false);
    EXPECT_EQ(cloudTree(), cloudBefore);
    EXPECT_TRUE(cloudTrash().isEmpty());
    EXPECT_EQ(recordedPaths(localRoot_), recorded);
    EXPECT_EQ(recordedPaths(kCloudRoot), recorded);
  }
}

TEST_F(SyncFixture, AFractionOfASecondInTheLocalDateIsNoChange) {
  writeLocal("/a.txt", "a", 0);
  QFile file(localRoot_ + "/a.txt");
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(kBase.addMSecs(600), QFileDevice::FileModificationTime));
  file.close();
  ASSERT_TRUE(syncOnce().completed);
  const auto keys = storedKeys();
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(storedKeys(), keys);
  EXPECT_TRUE(cloudTrash().isEmpty());
}

TEST_F(SyncFixture, AFolderOnOneSideAndAFileOnTheOtherAreBothLeftAsTheyAre) {
  writeLocal("/x/inside.txt", "local", 0);
  writeCloud("/x", "cloud", 5);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(syncOnce().completed);
    EXPECT_EQ(localTree(), "/x/\n/x/inside.txt  0  local");
    EXPECT_EQ(cloudTree(), "/x  5  cloud");
    EXPECT_TRUE(cloudTrash().isEmpty());
  }
}

TEST_F(SyncFixture, DownloadsNeedTheirSizeAndTheMarginFree) {
  writeCloud("/big.bin", QByteArray(1000, 'b'), 0);
  writeLocal("/mine.txt", "mine", 0);
  diskFree_ = SystemManager::kDiskMargin + 1008;  // the cloud copy is 1008 bytes encrypted
  EXPECT_FALSE(syncOnce().completed);
  ASSERT_EQ(account_.alerts().shown().size(), 1u);
  EXPECT_EQ(account_.alerts().shown()[0].messageKey, "localDiskOverErrorMessage");
  EXPECT_EQ(localTree(), "/mine.txt  0  mine");
  EXPECT_EQ(cloudTree(), "/big.bin  0  " + QString(1000, 'b'));
  EXPECT_FALSE(QFile::exists(stateFile_));

  diskFree_ += 1;
  EXPECT_TRUE(syncOnce().completed);
  EXPECT_EQ(localTree(), "/big.bin  0  " + QString(1000, 'b') + "\n/mine.txt  0  mine");
}

TEST_F(SyncFixture, AFileSavedAgainWhileItGoesUpIsRemovedAndAskedForAgain) {
  writeLocal("/a.txt", "first", 0);
  morvane_.OnRequest([this](const std::string& operation) {
    if (operation == "upload/part") writeLocal("/a.txt", "second", 30);
  });
  const SyncRunResult first = syncOnce();
  morvane_.OnRequest(nullptr);
  EXPECT_TRUE(first.retry);
  EXPECT_EQ(cloudTree(), "");
  EXPECT_TRUE(cloudTrash().isEmpty()) << "removed for good";
  EXPECT_TRUE(recordedPaths(kCloudRoot).isEmpty());

  const SyncRunResult second = syncOnce();
  EXPECT_FALSE(second.retry);
  EXPECT_EQ(cloudTree(), "/a.txt  30  second");
}

TEST_F(SyncFixture, AStateFileThatCannotBeWrittenIsAnErrorOfTheRun) {
  ASSERT_TRUE(QDir().mkpath(stateFile_));
  writeLocal("/a.txt", "a", 0);
  const SyncRunResult result = syncOnce();
  EXPECT_TRUE(result.completed);
  ASSERT_TRUE(result.stateWriteError.has_value());
  EXPECT_EQ(shell_.messages.size(), 1);
  EXPECT_EQ(cloudTree(), "/a.txt  0  a");
}

TEST_F(SyncFixture, ACancelledRunStillWritesTheStateItReached) {
  writeLocal("/a.txt", "a", 0);
  writeLocal("/b.txt", "b", 0);
  writeLocal("/c.txt", "c", 0);
  // Checks come after the cloud scan, before the root and before each action: cancel before the
  // second action.
  int checks = 0;
  shell_.onOnlineCheck = [&] {
    if (++checks == 4) manager_.cancel();
  };
  EXPECT_TRUE(syncOnce().completed);
  EXPECT_EQ(cloudTree(), "/a.txt  0  a");
  EXPECT_EQ(recordedPaths(kCloudRoot), QStringList{"/a.txt"});
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

// A fault of the service during a run loses no file on either side, and the next run without it
// finishes the change.
struct FaultCase {
  const char* name;
  std::function<void(SyncFixture&)> change;
  const char* operation;
  int status;
  int times;
  bool completed;
  QString localAfterFault;
  QString cloudAfterFault;
  QString localAfterRetry;
  QString cloudAfterRetry;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SyncFaultTest : public SyncFixture, public ::testing::WithParamInterface<FaultCase> {};

QByteArray contents(const QString& path) {
  QFile in(path);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

TEST_P(SyncFaultTest, LosesNoFile) {
  const FaultCase& c = GetParam();
  writeLocal("/a.txt", "old", 0);
  ASSERT_TRUE(syncOnce().completed);
  c.change(*this);
  const QByteArray stateBefore = contents(stateFile_);

  morvane_.FailNext(c.operation, c.status, c.times);
  EXPECT_EQ(syncOnce().completed, c.completed);
  morvane_.ClearFaults();
  EXPECT_EQ(localTree(), c.localAfterFault);
  EXPECT_EQ(cloudTree(), c.cloudAfterFault);
  EXPECT_TRUE(shell_.trashed.isEmpty());
  if (!c.completed) {
    EXPECT_EQ(contents(stateFile_), stateBefore);
  }

  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(localTree(), c.localAfterRetry);
  EXPECT_EQ(cloudTree(), c.cloudAfterRetry);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SyncFaultTest,
    ::testing::Values(FaultCase{"ListingRefused", [](SyncFixture& f) { f.removeLocal("/a.txt"); }, "list",
                                503, 1, false, "", "/a.txt  0  old", "", ""},
                      FaultCase{"DownloadDropped", [](SyncFixture& f) { f.writeCloud("/a.txt", "new", 60); },
                                "download", 503, 1, true, "/a.txt  0  old", "/a.txt  60  new",
                                "/a.txt  60  new", "/a.txt  60  new"},
                      FaultCase{"UploadRefusedMidFile",
                                [](SyncFixture& f) { f.writeLocal("/a.txt", "new", 60); }, "upload/part", 400,
                                2, true, "/a.txt  60  new", "/a.txt  0  old", "/a.txt  60  new",
                                "/a.txt  60  new"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kc
