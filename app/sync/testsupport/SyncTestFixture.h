// The fixture of whole sync runs: a local folder and a cloud account reached through Storage,
// either on the in-memory backend (the sync's own logic) or on a real backend against the fake
// service (what crosses the backend). A test changes either side with the same verbs, runs one
// sync and compares both sides as printable trees, and the state file. The hooks above the sync
// are recording ones: the shell's messages and Trash moves, and what the status window was shown.
//
// Thread safety: the fixture's verbs are called from the test's thread between runs; the
// recording hooks may be called from the run's threads.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Alerts.h"
#include "AppLog.h"
#include "Beneath.h"
#include "Bundle.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "Paths.h"
#include "SyncManager.h"
#include "testsupport/HostileNames.h"
#include "testsupport/SyncTestCloud.h"

namespace kc::testing {

inline const QDateTime kSyncBase = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

class RecordingShell : public SyncShellHooks {
 public:
  explicit RecordingShell(QString trash) : trash_(std::move(trash)) {}
  bool onlineFlag() override { return true; }
  void showDeskTopMessage(const QString& title, const QString& message, int) override {
    std::lock_guard lock(mutex_);
    messages.append(title + ": " + message);
  }
  // Into the test's trash folder, by the folder's descriptor as the desktop's Trash takes it.
  Trash::Outcome moveToTrash(int folderFd, const QString& name, const QString& originalPath) override {
    if (beforeTrash) beforeTrash(originalPath);
    std::lock_guard lock(mutex_);
    trashed.append(QFileInfo(originalPath).fileName());
    const QString inTrash = trash_ + "/" + QFileInfo(originalPath).fileName();
    if (::renameat(folderFd, QFile::encodeName(name).constData(), AT_FDCWD,
                   QFile::encodeName(inTrash).constData()) != 0)
      return std::nullopt;
    return inTrash;
  }
  // "mode 1", "tooltip", "icon", "tooltip <text>", "icon <image>", "redisplay", one line a call.
  void setSyncMode(int mode) override { item(QString("mode %1").arg(mode)); }
  int backupMode() override { return backupRunning ? 1 : 0; }
  void updateMenuTooltip() override { item("tooltip"); }
  void updateMenuIcon() override { item("icon"); }
  void setMenuToolTip(const QString& toolTip) override { item("tooltip " + toolTip); }
  void setMenuIconImage(const QString& imageName) override { item("icon " + imageName); }
  void menuItemNeedsDisplay() override { item("redisplay"); }
  void transferFailed() override { ++failedTransferReports; }
  QStringList statusItem() {
    std::lock_guard lock(mutex_);
    return statusItem_;
  }

  QStringList messages;  // guarded by mutex_ while a run goes on
  QStringList trashed;   // guarded by mutex_ while a run goes on
  // Called with the item's path just before it goes to the Trash; a test may change the disk there.
  std::function<void(const QString& localPath)> beforeTrash;
  std::atomic<bool> backupRunning = false;
  std::atomic<int> failedTransferReports = 0;

 private:
  void item(const QString& line) {
    std::lock_guard lock(mutex_);
    statusItem_.append(line);
  }

  std::mutex mutex_;
  QString trash_;
  QStringList statusItem_;  // guarded by mutex_
};

class RecordingBrowser : public SyncBrowserHooks {
 public:
  void cloudFileNeedsDisplay() override {}
  void showSyncRunning(bool running) override { shown.append(running ? "running" : "stopped"); }
  QStringList shown;  // main queue only
};

// "state 1", "up path /x", "up 50% <remaining>|<rate>", one line per call; the last list of
// items left out.
class RecordingStatusWindow : public SyncStatusWindow {
 public:
  void changeState(int state) override { shown.append(QString("state %1").arg(state)); }
  void showPath(SyncDirection direction, const QString& path) override {
    shown.append(side(direction) + " path " + path);
  }
  void showProgress(SyncDirection direction, const SyncProgressDisplay& display) override {
    shown.append(side(direction) + " " + display.percentage + " " + display.remaining + "|" + display.rate);
  }
  void showFailure(const QString& message) override { shown.append("failure " + message); }
  void showLeftOut(const QList<SyncLeftOutItem>& items) override { leftOut = items; }
  void showFinished(const QString& message) override { shown.append("finished " + message); }
  QStringList shown;  // main queue only
  QList<SyncLeftOutItem> leftOut;  // main queue only

 private:
  static QString side(SyncDirection direction) { return direction == SyncDirection::Upload ? "up" : "down"; }
};

// The local files as a user's own (the tests may run as root, whose files the scan leaves out),
// with reads of chosen folders failing and chosen items read-only or the system's.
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
    if (attributes) attributes->ownerId = systemOwned.contains(path) ? 0 : 1000;
    return attributes;
  }
  bool isWritableFile(const QString& path) const override { return !readOnly.contains(path); }
  QStringList unreadable;
  QStringList readOnly;
  QStringList systemOwned;
};

class SyncFixture : public ::testing::Test {
 public:
  static inline const QString kCloudRoot = QStringLiteral("/Sync");

  explicit SyncFixture(std::unique_ptr<SyncTestCloud> account) : account_(std::move(account)) {
    QDir().mkpath(localRoot_);
    QDir().mkpath(trash_);
    std::shared_ptr<Storage> storage = cloud();
    storage->mkdir(kCloudRoot, kSyncBase);
    EXPECT_EQ(storage->error(), std::nullopt);
  }

  static std::shared_ptr<Storage> cloud() { return Storage::storage(); }
  static QString home(const QString& name) { return Paths::homeDirectory() + "/" + name; }

  // The change verbs, the same for both sides. Dates are seconds after kSyncBase.
  void writeLocal(const QString& path, const QByteArray& bytes, qint64 secs) {
    const QString full = localRoot_ + path;
    QDir().mkpath(QFileInfo(full).path());
    QFile out(full);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    ASSERT_TRUE(Util::setModificationDate(full, kSyncBase.addSecs(secs)));
  }
  void writeCloud(const QString& path, const QByteArray& bytes, qint64 secs) {
    const QString staged = Util::temporaryFile();
    QFile out(staged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    std::shared_ptr<Storage> storage = cloud();
    storage->uploadFromLocalPath(staged, kCloudRoot + path, kSyncBase.addSecs(secs), false, "overwrite", {});
    ASSERT_EQ(storage->error(), std::nullopt);
    QFile::remove(staged);
  }
  // A cloud folder outside the test's root.
  static void makeCloudFolder(const QString& path) {
    std::shared_ptr<Storage> storage = cloud();
    storage->mkdir(path, kSyncBase);
    ASSERT_EQ(storage->error(), std::nullopt);
  }
  void removeLocal(const QString& path) { ASSERT_TRUE(QFile::remove(localRoot_ + path)); }
  void removeCloud(const QString& path) {
    std::shared_ptr<Storage> storage = cloud();
    storage->remove(kCloudRoot + path, false);
    ASSERT_EQ(storage->error(), std::nullopt);
  }

  SyncRunResult syncOnce() { return manager_.syncOnce({SyncRoot(localRoot_, kCloudRoot, {"*"})}); }

  // "path  seconds  content" per file, "path/" per folder, in path order.
  QString localTree() const { return treeOf(localRoot_); }
  static QString treeOf(const QString& folder) {
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo info(it.next());
      const QString path = info.filePath().mid(folder.size());
      if (info.isDir()) {
        lines.append(path + "/");
      } else {
        QFile in(info.filePath());
        in.open(QIODevice::ReadOnly);
        lines.append(
            QString("%1  %2  %3").arg(path).arg(kSyncBase.secsTo(info.lastModified())).arg(in.readAll()));
      }
    }
    lines.sort();
    return lines.join('\n');
  }
  static QString cloudTree(const QString& root = kCloudRoot) {
    QStringList lines;
    std::shared_ptr<Storage> storage = cloud();
    for (const CloudEntry& entry : storage->getListAll(root)) {
      const QString path = entry.path.mid(root.size());
      if (entry.isDirectory) {
        lines.append(path + "/");
        continue;
      }
      const QString fetched = Util::temporaryFile();
      std::shared_ptr<Storage> download = cloud();
      download->downloadFromCloudPath(entry.path, fetched, entry.modDate, entry.size, false, {});
      QFile in(fetched);
      in.open(QIODevice::ReadOnly);
      lines.append(QString("%1  %2  %3").arg(path).arg(kSyncBase.secsTo(entry.modDate)).arg(in.readAll()));
      QFile::remove(fetched);
    }
    EXPECT_EQ(storage->error(), std::nullopt);
    lines.sort();
    return lines.join('\n');
  }
  // The names in the cloud trash.
  QStringList cloudTrash() { return account_->trashNames(); }
  // The stored version of every cloud file: a new upload changes it.
  std::map<QString, quint64> storedKeys() {
    std::map<QString, quint64> keys;
    std::shared_ptr<Storage> storage = cloud();
    for (const CloudEntry& entry : storage->getListAll(kCloudRoot)) {
      if (const std::optional<quint64> version = account_->storedVersion(entry.path))
        keys[entry.path] = *version;
    }
    return keys;
  }
  // The round trip every backend carries: a first run copies each side's files to the other and
  // records every path, a second stores nothing again. A cloud file the sync does not see is
  // left out of the cloud's tree by `hidden`.
  void expectFirstRunCopiesBothWaysAndASecondTransfersNothing(const QString& hidden = {}) {
    writeLocal("/mine.txt", "local bytes", 10);
    writeLocal("/docs/notes.txt", "notes", 20);
    writeCloud("/theirs.txt", "cloud bytes", 30);
    writeLocal("/same.txt", "same", 40);
    writeCloud("/same.txt", "same", 40);
    const auto visibleCloudTree = [&] {
      QStringList lines = cloudTree().split('\n');
      if (!hidden.isEmpty())
        lines.removeIf([&](const QString& line) { return line.startsWith(hidden + "  "); });
      return lines.join('\n');
    };

    ASSERT_TRUE(syncOnce().completed);
    const QString expected =
        "/docs/\n/docs/notes.txt  20  notes\n/mine.txt  10  local bytes\n/same.txt  40  same\n/theirs.txt  "
        "30  "
        "cloud bytes";
    EXPECT_EQ(localTree(), expected);
    EXPECT_EQ(visibleCloudTree(), expected);
    const QStringList all{"/docs", "/docs/notes.txt", "/mine.txt", "/same.txt", "/theirs.txt"};
    EXPECT_EQ(recordedPaths(localRoot_), all);
    EXPECT_EQ(recordedPaths(kCloudRoot), all);

    const auto keys = storedKeys();
    ASSERT_TRUE(syncOnce().completed);
    EXPECT_EQ(storedKeys(), keys);
    EXPECT_EQ(localTree(), expected);
    EXPECT_TRUE(cloudTrash().isEmpty());
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // An account whose names would lead the sync out of its folder, name several items alike and
  // hold a NUL, beside safe items: two runs write nothing outside the local folder, send nothing
  // to the cloud trash and leave the hostile items in the cloud, and the safe ones sync. A local
  // file is named as the NUL name would be if cut at the NUL. `renamed` is called once the names
  // are changed in the model, behind the backend's back (to forget listings it keeps).
  void expectHostileNamesLeftAlone(fakecloud::AccountModel& model,
                                   const std::function<void()>& renamed = {}) {
    writeLocal("/mine.txt", "mine", 5);
    writeLocal("/before", "local before", 60);
    writeCloud("/safe.txt", "safe", 10);
    makeCloudFolder(kCloudRoot + "/dotdot");
    writeCloud("/dotdot/home.txt", "evil", 20);
    writeCloud("/dotdot/parent.txt", "evil", 20);
    writeCloud("/dotdot/autostart.txt", "evil", 20);
    makeCloudFolder(kCloudRoot + "/twin");
    writeCloud("/twin/inner.txt", "inner", 30);
    writeCloud("/twin-file", "file", 30);
    writeCloud("/dup-1.txt", "one", 40);
    writeCloud("/dup-2.txt", "two", 40);
    writeCloud("/nul.txt", "nul", 50);
    const std::u16string nulName(u"before\0after", 12);
    for (const auto& [path, name] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"/Sync/dotdot/home.txt", u"../ESCAPED-home.txt"},
             {u"/Sync/dotdot/parent.txt", u"../../ESCAPED-parent.txt"},
             {u"/Sync/dotdot/autostart.txt", u"../.config/autostart/kc-evil.desktop"},
             {u"/Sync/dotdot", u".."},
             {u"/Sync/twin-file", u"twin"},
             {u"/Sync/dup-1.txt", u"dup.txt"},
             {u"/Sync/dup-2.txt", u"dup.txt"},
             {u"/Sync/nul.txt", nulName}}) {
      const std::optional<fakecloud::Entry> entry = model.FindPath(path);
      ASSERT_TRUE(entry) << QString::fromStdU16String(path).toStdString();
      fakecloud::HostileNames::Rename(model, entry->fileNo, name);
    }
    const auto cloudNames = [&](const std::u16string& folder) { return cloudNamesIn(model, folder); };
    if (renamed) renamed();
    const QStringList namesBefore = cloudNames(u"/Sync");
    const QString home = Paths::homeDirectory();
    const QStringList escapes{home + "/ESCAPED-home.txt",
                              home + "/../ESCAPED-home.txt",
                              home + "/../ESCAPED-parent.txt",
                              home + "/../../ESCAPED-parent.txt",
                              home + "/.config/autostart/kc-evil.desktop",
                              home + "/../.config/autostart/kc-evil.desktop"};

    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      EXPECT_TRUE(syncOnce().completed);
      EXPECT_EQ(localTree(), "/before  60  local before\n/mine.txt  5  mine\n/safe.txt  10  safe");
      for (const QString& escape : escapes) EXPECT_FALSE(QFileInfo::exists(escape)) << escape.toStdString();
      EXPECT_TRUE(cloudTrash().isEmpty()) << cloudTrash().join(", ").toStdString();
      QStringList expectedNames = namesBefore + QStringList{"before", "mine.txt"};
      expectedNames.sort();
      EXPECT_EQ(cloudNames(u"/Sync"), expectedNames);
      EXPECT_EQ(cloudNames(u"/Sync/..").size(), 3);
      EXPECT_EQ(recordedPaths(kCloudRoot), (QStringList{"/before", "/mine.txt", "/safe.txt"}));
    }
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // The names of the items of a cloud folder, as the service holds them (in its order).
  static QStringList cloudNamesIn(fakecloud::AccountModel& model, const std::u16string& folder) {
    QStringList names;
    const std::optional<fakecloud::Entry> found = model.FindPath(folder);
    EXPECT_TRUE(found) << QString::fromStdU16String(folder).toStdString();
    if (!found) return names;
    for (const fakecloud::Entry& entry : model.Children(found->fileNo))
      names.append(QString::fromStdU16String(entry.name));
    return names;
  }
  // Gives the cloud item at `path` (below the root) another name behind the client's back (a
  // backend that keeps listings must then be told: the verbs below take a `renamed` step).
  static void renameInCloud(fakecloud::AccountModel& model, const QString& path, const QString& name) {
    const std::optional<fakecloud::Entry> entry = model.FindPath((kCloudRoot + path).toStdU16String());
    ASSERT_TRUE(entry) << path.toStdString();
    fakecloud::HostileNames::Rename(model, entry->fileNo, name.toStdU16String());
  }
  // The names in a local folder below the root, hidden ones included, sorted.
  QStringList localNamesIn(const QString& folder) const {
    return QDir(localRoot_ + folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  // Hidden items another device put in the cloud, files and a folder with what it holds: the
  // local scan never sees them, so none comes down to look deleted in the next run; three runs
  // leave them in the cloud and out of its trash, and the visible items beside them sync.
  void expectHiddenCloudItemsStayInTheCloud() {
    writeCloud("/.gitignore", "ignored", 10);
    writeCloud("/.hidden.txt", "hidden", 10);
    makeCloudFolder(kCloudRoot + "/.git");
    writeCloud("/.git/config", "config", 10);
    makeCloudFolder(kCloudRoot + "/docs");
    writeCloud("/docs/.notes", "notes", 10);
    writeCloud("/docs/seen.txt", "seen", 20);
    writeLocal("/mine.txt", "mine", 30);
    const QString cloudBefore = cloudTree();
    const QString expected = "/docs/\n/docs/seen.txt  20  seen\n/mine.txt  30  mine";
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      ASSERT_TRUE(syncOnce().completed);
      EXPECT_EQ(localNamesIn("/"), (QStringList{"docs", "mine.txt"}));
      EXPECT_EQ(localNamesIn("/docs"), QStringList{"seen.txt"});
      EXPECT_EQ(localTree(), expected);
      EXPECT_EQ(cloudTree(), cloudBefore + "\n/mine.txt  30  mine");
      EXPECT_TRUE(cloudTrash().isEmpty()) << cloudTrash().join(", ").toStdString();
    }
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // Listings a root must survive: a folder whose name ends in "/" (listed by its folder, then not
  // found by its path, or not a safe name at all) and an entry whose name leads into another
  // folder, which must not pass for the "report.txt" beside it. Two runs leave both in the cloud
  // and sync the rest.
  void expectOddListingsLeaveTheRestOfTheRootSynced(fakecloud::AccountModel& model,
                                                    const std::function<void()>& renamed = {}) {
    makeCloudFolder(kCloudRoot + "/folder");
    writeCloud("/folder/inner.txt", "inner", 10);
    writeCloud("/report.txt", "the real report", 20);
    writeCloud("/decoy.txt", "decoy", 30);
    makeCloudFolder(kCloudRoot + "/docs");
    writeCloud("/docs/theirs.txt", "theirs", 40);
    writeLocal("/mine.txt", "mine", 50);
    renameInCloud(model, "/folder", "folder/");
    renameInCloud(model, "/decoy.txt", "elsewhere/report.txt");
    if (renamed) renamed();
    const QString expected =
        "/docs/\n/docs/theirs.txt  40  theirs\n/mine.txt  50  mine\n/report.txt  20  the real report";
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      const SyncRunResult result = syncOnce();
      EXPECT_TRUE(result.completed);
      EXPECT_FALSE(result.failed());
      EXPECT_EQ(localTree(), expected);
      QStringList names = cloudNamesIn(model, u"/Sync");
      names.sort();
      EXPECT_EQ(names, (QStringList{"docs", "elsewhere/report.txt", "folder/", "mine.txt", "report.txt"}));
      EXPECT_TRUE(cloudTrash().isEmpty()) << cloudTrash().join(", ").toStdString();
      EXPECT_EQ(recordedPaths(kCloudRoot),
                (QStringList{"/docs", "/docs/theirs.txt", "/mine.txt", "/report.txt"}));
    }
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // Hidden items in a folder removed on the other side stay, with the folder that holds them: the
  // cloud folder loses only its visible files to the cloud trash (logged), and a local folder
  // whose cloud folder went keeps everything, as every local file the cloud lost. Three runs.
  void expectHiddenItemsKeptInAFolderRemovedOnEitherSide() {
    makeCloudFolder(kCloudRoot + "/docs");
    writeCloud("/docs/seen.txt", "seen", 20);
    writeCloud("/docs/.notes", "notes", 30);
    writeLocal("/mine/visible.txt", "visible", 40);
    writeLocal("/mine/.hidden", "hidden", 50);
    ASSERT_TRUE(syncOnce().completed);
    ASSERT_EQ(localTree(), "/docs/\n/docs/seen.txt  20  seen\n/mine/\n/mine/visible.txt  40  visible");
    ASSERT_TRUE(QDir(localRoot_ + "/docs").removeRecursively());
    removeCloud("/mine");
    const QStringList trashBefore = cloudTrash();

    AppLog::Capture log;
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      const SyncRunResult result = syncOnce();
      EXPECT_TRUE(result.completed);
      EXPECT_FALSE(result.failed());
      EXPECT_EQ(cloudTree(), "/docs/\n/docs/.notes  30  notes");
      QStringList trash = trashBefore + QStringList{"seen.txt"};
      trash.sort();
      EXPECT_EQ(cloudTrash(), trash);
      EXPECT_EQ(localTree(), "/mine/\n/mine/visible.txt  40  visible");
      EXPECT_EQ(localNamesIn("/mine"), (QStringList{".hidden", "visible.txt"}));
    }
    EXPECT_TRUE(log.contains("Kept:folder holding hidden items[path=/Sync/docs]"));
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // A first-level file the user made read-only and a folder that became the system's are left
  // out of the sync, not taken for deleted: their cloud copies stay, run after run, and nothing
  // comes down over them.
  void expectItemsTheSyncLeavesOutKeepTheirCloudCopies() {
    writeLocal("/locked.txt", "locked", 10);
    writeLocal("/system/inside.txt", "inside", 20);
    writeLocal("/free.txt", "free", 30);
    ASSERT_TRUE(syncOnce().completed);
    const QString synced =
        "/free.txt  30  free\n/locked.txt  10  locked\n/system/\n/system/inside.txt  20  inside";
    ASSERT_EQ(cloudTree(), synced);
    files_.readOnly.append(localRoot_ + "/locked.txt");
    files_.systemOwned.append(localRoot_ + "/system");
    writeCloud("/locked.txt", "changed in the cloud", 40);
    const QString cloudAfter =
        "/free.txt  30  free\n/locked.txt  40  changed in the cloud\n/system/\n/system/inside.txt  20  "
        "inside";
    const QStringList trashBefore = cloudTrash();
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      const SyncRunResult result = syncOnce();
      EXPECT_TRUE(result.completed);
      EXPECT_FALSE(result.failed());
      EXPECT_EQ(cloudTree(), cloudAfter);
      EXPECT_EQ(cloudTrash(), trashBefore);
      EXPECT_EQ(localTree(), synced);
    }
  }
  // Each kind of local item the scan leaves alone keeps its recorded state until a run syncs it
  // again, so that a deletion made meanwhile is carried out as for any synced file: a file left
  // alone for a run (read-only, the system's, swapped for a link, beside a twin spelled in the
  // other normal form), then made ordinary again and deleted locally, sends its cloud copy to the
  // cloud trash and does not come down again; one whose cloud copy another device deleted while
  // it was left alone stays local and does not go up again. Each ends as its ordinary neighbour.
  // The run that leaves them alone names each with its reason.
  void expectItemsLeftAloneKeepTheirStateUntilSyncedAgain() {
    struct Kind {
      QString name;
      SyncLeftOutReason reason;
      std::function<void(const QString& path)> leaveAlone;  // `path` below the root
      // Makes the item ordinary again: `keep` false deletes it, true leaves the synced file.
      std::function<void(const QString& path, bool keep)> release;
    };
    const auto nfd = [](const QString& path) { return path.normalized(QString::NormalizationForm_D); };
    const QString outside = home("outside");
    QDir().mkpath(outside);
    const auto restore = [this](const QString& path, bool keep) {
      if (keep) {
        writeLocal(path, path.toUtf8(), 10);
      } else if (QFileInfo::exists(localRoot_ + path)) {
        removeLocal(path);
      }
    };
    const std::vector<Kind> kinds = {
        {"read-only", SyncLeftOutReason::ReadOnly,
         [this](const QString& path) { files_.readOnly.append(localRoot_ + path); },
         [this](const QString& path, bool keep) {
           files_.readOnly.removeAll(localRoot_ + path);
           if (!keep) removeLocal(path);
         }},
        {"system", SyncLeftOutReason::SystemOwned,
         [this](const QString& path) { files_.systemOwned.append(localRoot_ + path); },
         [this](const QString& path, bool keep) {
           files_.systemOwned.removeAll(localRoot_ + path);
           if (!keep) removeLocal(path);
         }},
        {"link", SyncLeftOutReason::LinkOrSpecialFile,
         [this, outside](const QString& path) {
           removeLocal(path);
           ASSERT_TRUE(QFile::link(outside, localRoot_ + path));
         },
         [this, restore](const QString& path, bool keep) {
           removeLocal(path);
           restore(path, keep);
         }},
        {QStringLiteral("twin-\u00E9"), SyncLeftOutReason::NormalFormTwin,
         [this, nfd](const QString& path) { writeLocal(nfd(path), "twin", 20); },
         [this, nfd](const QString& path, bool keep) {
           removeLocal(nfd(path));
           if (!keep) removeLocal(path);
         }},
    };
    const auto pathOf = [](const QString& side, const QString& kind) {
      return "/" + side + "-" + kind + ".txt";
    };
    QStringList here{pathOf("here", "free")};
    QStringList there{pathOf("there", "free")};
    for (const Kind& kind : kinds) {
      here.append(pathOf("here", kind.name));
      there.append(pathOf("there", kind.name));
    }
    const auto tree = [](QStringList paths) {
      paths.sort();
      for (QString& path : paths) path += "  10  " + path;
      return paths.join('\n');
    };
    for (const QString& path : here + there) writeLocal(path, path.toUtf8(), 10);
    ASSERT_TRUE(syncOnce().completed);
    ASSERT_EQ(cloudTree(), tree(here + there));
    QStringList recorded = here + there;
    recorded.sort();

    // Left alone for a run, while another device deletes the cloud copies on one side.
    QList<SyncLeftOutItem> expectedLeftOut;
    for (const Kind& kind : kinds) {
      for (const char* side : {"here", "there"}) {
        kind.leaveAlone(pathOf(side, kind.name));
        expectedLeftOut.append({localRoot_ + pathOf(side, kind.name), kind.reason});
      }
    }
    for (const QString& path : there) removeCloud(path);
    const QStringList trashBefore = cloudTrash();
    const SyncRunResult leftAlone = syncOnce();
    ASSERT_TRUE(leftAlone.completed);
    QList<SyncLeftOutItem> leftOut = leftAlone.leftOut;
    const auto byPath = [](const SyncLeftOutItem& a, const SyncLeftOutItem& b) { return a.path < b.path; };
    std::sort(leftOut.begin(), leftOut.end(), byPath);
    std::sort(expectedLeftOut.begin(), expectedLeftOut.end(), byPath);
    EXPECT_EQ(leftOut, expectedLeftOut);
    EXPECT_EQ(cloudTree(), tree(here)) << "nothing went up again";
    EXPECT_EQ(recordedPaths(localRoot_), recorded);
    EXPECT_EQ(recordedPaths(kCloudRoot), recorded);

    // Ordinary again, and deleted locally on one side.
    for (const Kind& kind : kinds) {
      kind.release(pathOf("here", kind.name), false);
      kind.release(pathOf("there", kind.name), true);
    }
    removeLocal(pathOf("here", "free"));
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      const SyncRunResult result = syncOnce();
      EXPECT_TRUE(result.completed);
      EXPECT_FALSE(result.failed());
      EXPECT_TRUE(result.leftOut.isEmpty());
      EXPECT_EQ(cloudTree(), "");
      EXPECT_EQ(localTree(), tree(there)) << "nothing came down again";
      QStringList trash = trashBefore;
      for (const QString& path : here) trash.append(path.mid(1));
      trash.sort();
      EXPECT_EQ(cloudTrash(), trash);
    }
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // Items the user adds in cloud folders another client named in decomposed form (an outer one
  // and one inside it, which come down under that spelling) are made and uploaded in those
  // folders, not beside them under the composed spelling; three runs settle, and a file new in
  // the cloud there later comes down beside them. `renamed` as above.
  void expectNewItemsInDecomposedCloudFoldersUpload(fakecloud::AccountModel& model,
                                                    const std::function<void()>& renamed = {}) {
    const auto nfd = [](const QString& name) { return name.normalized(QString::NormalizationForm_D); };
    const QString outer = "/" + nfd(QStringLiteral("\u00DCnter"));
    const QString inner = outer + "/" + nfd(QStringLiteral("\u30C7\u30FC\u30BF"));
    ASSERT_NE(inner, inner.normalized(QString::NormalizationForm_C));
    makeCloudFolder(kCloudRoot + "/outer");
    makeCloudFolder(kCloudRoot + "/outer/inner");
    writeCloud("/outer/a.txt", "a", 10);
    writeCloud("/outer/inner/b.txt", "b", 20);
    renameInCloud(model, "/outer/inner", inner.section('/', -1));
    renameInCloud(model, "/outer", outer.mid(1));
    if (renamed) renamed();
    ASSERT_TRUE(syncOnce().completed);
    QStringList expected = {outer + "/", outer + "/a.txt  10  a", inner + "/", inner + "/b.txt  20  b"};
    const auto tree = [](QStringList lines) {
      lines.sort();
      return lines.join('\n');
    };
    ASSERT_EQ(localTree(), tree(expected));

    writeLocal(outer + "/new.txt", "new", 30);
    writeLocal(outer + "/sub/c.txt", "c", 40);
    writeLocal(inner + "/d.txt", "d", 50);
    writeLocal(inner + "/deeper/e.txt", "e", 60);
    expected += {outer + "/new.txt  30  new", outer + "/sub/",    outer + "/sub/c.txt  40  c",
                 inner + "/d.txt  50  d",     inner + "/deeper/", inner + "/deeper/e.txt  60  e"};
    const QRegularExpression failure("Failed:");
    AppLog::Capture log;
    std::map<QString, quint64> keys;
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      const SyncRunResult result = syncOnce();
      EXPECT_TRUE(result.completed);
      EXPECT_EQ(result.failedTransfers, 0) << result.firstTransferFailure.toStdString();
      EXPECT_EQ(log.lines().filter(failure), QStringList{});
      EXPECT_EQ(localTree(), tree(expected));
      EXPECT_EQ(cloudTree(), tree(expected));
      if (run > 1) {
        EXPECT_EQ(storedKeys(), keys);
      }
      keys = storedKeys();
    }
    EXPECT_EQ(cloudNamesIn(model, kCloudRoot.toStdU16String()), QStringList{outer.mid(1)})
        << "nothing beside the folder";

    writeCloud(inner + "/later.txt", "later", 70);
    if (renamed) renamed();
    ASSERT_TRUE(syncOnce().completed);
    expected.append(inner + "/later.txt  70  later");
    EXPECT_EQ(localTree(), tree(expected));
    EXPECT_EQ(cloudTree(), tree(expected));
    EXPECT_EQ(log.lines().filter(failure), QStringList{});
    EXPECT_TRUE(cloudTrash().isEmpty()) << cloudTrash().join(", ").toStdString();
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // Names that differ only in their normal form name one file on a disk: twins in the cloud (two
  // files, two folders with what they hold), a cloud name beside a local file spelled otherwise
  // and twins on disk are left alone on both sides for two runs. A cloud name in another form
  // than C alone comes down under its own spelling and then stays quiet; a plain name syncs.
  void expectNormalFormTwinsLeftAlone(fakecloud::AccountModel& model,
                                      const std::function<void()>& renamed = {}) {
    const auto nfd = [](const QString& name) { return name.normalized(QString::NormalizationForm_D); };
    const QString cafe = QStringLiteral("caf\u00E9.txt");
    const QString resume = QStringLiteral("r\u00E9sum\u00E9.txt");
    const QString unter = QStringLiteral("\u00DCnter");
    const QString naive = QStringLiteral("na\u00EFve.txt");
    const QString zoe = QStringLiteral("Zo\u00EB.txt");
    writeCloud("/" + cafe, "composed", 10);
    writeCloud("/cafe-d.txt", "decomposed", 10);
    writeCloud("/resume-d.txt", "cloud resume", 20);
    writeLocal("/" + resume, "local resume", 25);
    makeCloudFolder(kCloudRoot + "/" + unter);
    writeCloud("/" + unter + "/a.txt", "a", 30);
    makeCloudFolder(kCloudRoot + "/unter-d");
    writeCloud("/unter-d/b.txt", "b", 30);
    writeCloud("/naive-d.txt", "naive", 40);
    writeLocal("/" + zoe, "zoe composed", 45);
    writeLocal("/" + nfd(zoe), "zoe decomposed", 45);
    writeCloud("/plain.txt", "plain", 50);
    renameInCloud(model, "/cafe-d.txt", nfd(cafe));
    renameInCloud(model, "/resume-d.txt", nfd(resume));
    renameInCloud(model, "/unter-d", nfd(unter));
    renameInCloud(model, "/naive-d.txt", nfd(naive));
    if (renamed) renamed();
    QStringList cloudBefore = cloudNamesIn(model, u"/Sync");
    cloudBefore.sort();
    const QString localBefore = localTree();

    QStringList localAfter = {"/" + nfd(naive) + "  40  naive", "/plain.txt  50  plain"};
    localAfter += localBefore.split('\n');
    localAfter.sort();
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      ASSERT_TRUE(syncOnce().completed);
      EXPECT_EQ(localTree(), localAfter.join('\n'));
      QStringList names = cloudNamesIn(model, u"/Sync");
      names.sort();
      EXPECT_EQ(names, cloudBefore);
      EXPECT_EQ(cloudNamesIn(model, (kCloudRoot + "/" + unter).toStdU16String()), QStringList{"a.txt"});
      EXPECT_EQ(cloudNamesIn(model, (kCloudRoot + "/" + nfd(unter)).toStdU16String()), QStringList{"b.txt"});
      EXPECT_TRUE(cloudTrash().isEmpty()) << cloudTrash().join(", ").toStdString();
      EXPECT_EQ(recordedPaths(kCloudRoot), (QStringList{"/" + nfd(naive), "/plain.txt"}));
    }
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // Cloud names the disk cannot hold as they are: an unpaired surrogate is written as the bytes of
  // the replacement character, so "r\uD800", "r\uDC00" and "r\uFFFD" would be one file, holding
  // whichever came down first. Two runs leave the cloud as it was and bring down, besides the
  // plain file, only `cameDown` of them (those the backend lists under a name of their own that
  // the disk keeps), each with its own bytes.
  void expectNamesTheDiskCannotKeepLeftAlone(fakecloud::AccountModel& model, const QStringList& cameDown,
                                             const std::function<void()>& renamed = {}) {
    const QStringList names = {QString("r") + QChar(0xD800), QString("r") + QChar(0xDC00),
                               QStringLiteral("r\uFFFD")};
    for (qsizetype i = 0; i < names.size(); ++i) {
      writeCloud(QString("/r%1").arg(i), "bytes of " + QByteArray::number(i), 10);
      renameInCloud(model, QString("/r%1").arg(i), names[i]);
    }
    writeCloud("/plain.txt", "plain", 20);
    if (renamed) renamed();
    QStringList cloudBefore = cloudNamesIn(model, u"/Sync");
    cloudBefore.sort();
    QStringList localAfter = {"/plain.txt  20  plain"};
    QStringList recordedAfter = {"/plain.txt"};
    for (const QString& name : cameDown) {
      localAfter.append(QString("/%1  10  bytes of %2").arg(name).arg(names.indexOf(name)));
      recordedAfter.append("/" + name);
    }
    localAfter.sort();
    recordedAfter.sort();
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      ASSERT_TRUE(syncOnce().completed);
      EXPECT_EQ(localTree(), localAfter.join('\n'));
      EXPECT_EQ(recordedPaths(kCloudRoot), recordedAfter);
      QStringList listed = cloudNamesIn(model, u"/Sync");
      listed.sort();
      EXPECT_EQ(listed, cloudBefore);
      EXPECT_TRUE(cloudTrash().isEmpty()) << cloudTrash().join(", ").toStdString();
    }
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // Links and special files below the root: none is followed, uploaded or replaced by the cloud
  // item of its name, nothing is shredded, and both runs end.
  void expectLinksAndSpecialFilesLeftAlone() {
    const QString outside = home("outside");
    QDir().mkpath(outside);
    QFile secret(outside + "/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    writeLocal("/plain.txt", "plain", 5);
    writeLocal("/sub/kept.txt", "kept", 6);
    ASSERT_TRUE(QFile::link(outside + "/secret.txt", localRoot_ + "/link-to-file"));
    ASSERT_TRUE(QFile::link("/etc/passwd", localRoot_ + "/sub/passwd"));
    ASSERT_TRUE(QFile::link(outside, localRoot_ + "/link-to-folder"));
    ASSERT_TRUE(QFile::link(localRoot_ + "/loop-b", localRoot_ + "/loop-a"));
    ASSERT_TRUE(QFile::link(localRoot_ + "/loop-a", localRoot_ + "/loop-b"));
    ASSERT_EQ(mkfifo(QFile::encodeName(localRoot_ + "/sub/fifo").constData(), 0600), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(localRoot_ + "/socket");
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A cloud file and a cloud folder of a link's name: neither replaces the link nor is removed,
    // though the file is newer than the link.
    const qint64 later = kSyncBase.secsTo(QDateTime::currentDateTimeUtc()) + 86400;
    writeCloud("/link-to-file", "cloud", later);
    makeCloudFolder(kCloudRoot + "/link-to-folder");
    writeCloud("/link-to-folder/inner.txt", "inner", 50);

    const QString expectedCloud =
        "/link-to-file  " + QString::number(later) +
        "  cloud\n/link-to-folder/\n/link-to-folder/inner.txt  50  inner\n/plain.txt  5  "
        "plain\n/sub/\n/sub/kept.txt  6  kept";
    std::map<QString, quint64> keys;
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      const SyncRunResult result = syncOnce();
      EXPECT_TRUE(result.completed);
      EXPECT_FALSE(result.retry);
      EXPECT_EQ(cloudTree(), expectedCloud);
      if (run == 2) {
        EXPECT_EQ(storedKeys(), keys);
      }
      keys = storedKeys();
      EXPECT_TRUE(cloudTrash().isEmpty()) << cloudTrash().join(", ").toStdString();
      EXPECT_TRUE(QFileInfo(localRoot_ + "/link-to-file").isSymLink());
      EXPECT_TRUE(QFileInfo(localRoot_ + "/link-to-folder").isSymLink());
      EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"secret.txt"});
    }
    EXPECT_TRUE(shell_->trashed.isEmpty());
    close(listener);
  }
  // Local paths resolved folder by folder while it lives, as on a kernel without one-step
  // resolution.
  struct WalkForced {
    explicit WalkForced(bool forced) { Beneath::setWalkForced(forced); }
    ~WalkForced() { Beneath::setWalkForced(false); }
  };
  // A folder of the root swapped for a link to a folder outside just as a transfer in it starts,
  // once with the kernel's resolution and once with the folder-by-folder walk: the download of a
  // cloud-only file writes nothing, outside or in the moved folder; the upload of a newer local
  // file sends nothing, though the outside folder holds a file of its name with another date,
  // and the cloud copy stays where it was, out of the cloud trash. Once the folders are back, the
  // next run makes both transfers.
  void expectAFolderSwappedForALinkAsATransferStartsLeadsNowhere() {
    struct Swap {
      QString folder;  // "/up-kernel"
      QString outside;
    };
    std::vector<Swap> swaps;
    const auto swapAt = [&](const QString& localPath) {
      for (const Swap& swap : swaps) {
        if (!localPath.startsWith(localRoot_ + swap.folder + "/") ||
            QFileInfo(localRoot_ + swap.folder).isSymLink())
          continue;
        ASSERT_TRUE(QDir().rename(localRoot_ + swap.folder, localRoot_ + swap.folder + "-moved"));
        ASSERT_TRUE(QFile::link(swap.outside, localRoot_ + swap.folder));
      }
    };
    const auto hiddenAndAll = [](const QString& folder) {
      return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    for (const bool walk : {false, true}) {
      SCOPED_TRACE(walk ? "folder by folder" : "in one step");
      const WalkForced walkForced(walk);
      const QString mode = walk ? "walk" : "kernel";
      const QString up = "/up-" + mode;
      const QString down = "/down-" + mode;
      const QString outside = home("outside-" + mode);
      QDir().mkpath(outside);
      QFile other(outside + "/doc.txt");
      ASSERT_TRUE(other.open(QIODevice::WriteOnly));
      other.write("outside");
      other.close();
      ASSERT_TRUE(Util::setModificationDate(outside + "/doc.txt", kSyncBase.addSecs(99)));
      makeCloudFolder(kCloudRoot + up);
      makeCloudFolder(kCloudRoot + down);
      writeCloud(down + "/keep.txt", "keep", 1);
      ASSERT_TRUE(syncOnce().completed);
      writeCloud(up + "/doc.txt", "cloud", 5);
      writeLocal(up + "/doc.txt", "local", 10);
      writeCloud(down + "/new.txt", "new", 20);
      swaps = {{up, outside}, {down, outside}};
      beforeTransfer_ = swapAt;
      const QStringList trashBefore = cloudTrash();

      const SyncRunResult result = syncOnce();
      beforeTransfer_ = nullptr;
      EXPECT_TRUE(result.completed);
      EXPECT_EQ(result.failedTransfers, 2);
      EXPECT_TRUE(QFileInfo(localRoot_ + up).isSymLink());
      EXPECT_TRUE(QFileInfo(localRoot_ + down).isSymLink());
      EXPECT_EQ(hiddenAndAll(outside), QStringList{"doc.txt"});
      EXPECT_EQ(treeOf(outside), "/doc.txt  99  outside");
      EXPECT_EQ(hiddenAndAll(localRoot_ + down + "-moved"), QStringList{"keep.txt"});
      const QStringList cloudLines = cloudTree().split('\n');
      EXPECT_TRUE(cloudLines.contains(up + "/doc.txt  5  cloud")) << cloudLines.join('\n').toStdString();
      EXPECT_TRUE(cloudLines.contains(down + "/new.txt  20  new"));
      EXPECT_EQ(cloudTrash(), trashBefore);

      for (const QString& folder : {up, down}) {
        ASSERT_TRUE(QFile::remove(localRoot_ + folder));
        ASSERT_TRUE(QDir().rename(localRoot_ + folder + "-moved", localRoot_ + folder));
      }
      const SyncRunResult again = syncOnce();
      EXPECT_TRUE(again.completed);
      EXPECT_EQ(again.failedTransfers, 0);
      EXPECT_EQ(treeOf(localRoot_ + up), "/doc.txt  10  local");
      EXPECT_EQ(treeOf(localRoot_ + down), "/keep.txt  1  keep\n/new.txt  20  new");
      EXPECT_TRUE(cloudTree().split('\n').contains(up + "/doc.txt  10  local"));
      EXPECT_EQ(treeOf(outside), "/doc.txt  99  outside");
    }
  }
  // Downloads are flushed to the disk a batch at a time before they are put in place. One of a
  // batch that the disk did not take is not put in place (the local file it would replace stays,
  // out of the Trash), is the run's failure with the disk's reason and stays unrecorded; the
  // others of its batch are in place and recorded, and the next run brings the failed one down.
  void expectADownloadTheDiskDidNotTakeIsLeftOutOfItsBatch() {
    writeCloud("/a.txt", "a", 10);
    writeCloud("/b.txt", "b", 20);
    ASSERT_TRUE(syncOnce().completed);
    writeCloud("/b.txt", "new b", 30);
    writeCloud("/c.txt", "c", 40);
    writeCloud("/d.txt", "d", 50);
    QList<QStringList> batches;
    flushDownloads_ = [&batches](const QStringList& paths) {
      batches.append(paths);
      QList<std::optional<QString>> notTaken = TransferFiles::flushToDisk(paths);
      for (qsizetype i = 0; i < paths.size(); ++i) {
        QFile staged(paths[i]);
        if (staged.open(QIODevice::ReadOnly) && staged.readAll() == "new b")
          notTaken[i] = "the disk did not take the download (Input/output error)";
      }
      return notTaken;
    };

    const SyncRunResult result = syncOnce();
    flushDownloads_ = TransferFiles::flushToDisk;
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.failedTransfers, 1);
    EXPECT_EQ(result.firstTransferFailure,
              kCloudRoot + "/b.txt: the disk did not take the download (Input/output error)");
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].size(), 3);
    EXPECT_EQ(localNamesIn("/"), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(localTree(), "/a.txt  10  a\n/b.txt  20  b\n/c.txt  40  c\n/d.txt  50  d");
    EXPECT_TRUE(shell_->trashed.isEmpty());
    EXPECT_EQ(SyncState::load(stateFile_).root(localRoot_).value("/b.txt").modDate, kSyncBase.addSecs(20));

    const SyncRunResult again = syncOnce();
    EXPECT_EQ(again.failedTransfers, 0) << again.firstTransferFailure.toStdString();
    EXPECT_EQ(localTree(), "/a.txt  10  a\n/b.txt  30  new b\n/c.txt  40  c\n/d.txt  50  d");
  }

  // Two roots: the Sync folder and, listed after it, the Documents folder.
  QList<SyncRoot> twoRoots() const {
    return {SyncRoot(localRoot_, kCloudRoot, {"*"}), SyncRoot(otherRoot_, kOtherCloudRoot, {"*"})};
  }
  void writeOtherLocal(const QString& path, const QByteArray& bytes, qint64 secs) {
    QDir().mkpath(otherRoot_);
    QFile out(otherRoot_ + path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    ASSERT_TRUE(Util::setModificationDate(otherRoot_ + path, kSyncBase.addSecs(secs)));
  }
  // The sync status window's first line at a run's end (the string table's text for `key`), its
  // time as a pattern.
  static QString endLinePattern(const char* key) {
    const QStringList parts = Bundle::mainBundle().localizedString(key).split(QStringLiteral("%1"));
    return QRegularExpression::escape(parts.value(0)) + R"(\d{4}/\d\d/\d\d \d\d:\d\d)" +
           QRegularExpression::escape(parts.value(1));
  }
  // The Sync folder gone from the cloud (to its trash, as another device or the web removes it)
  // after a first run of two roots: the next run makes it again and uploads every local file into
  // it, takes none for deleted on either side, syncs the root after it and finishes well; a third
  // run transfers nothing. `removed` is called once the folder is gone (to forget listings the
  // backend keeps).
  void expectAMissingCloudRootIsMadeAgainAndUploaded(const std::function<void()>& removed = {}) {
    writeLocal("/a.txt", "a", 10);
    writeLocal("/docs/b.txt", "b", 20);
    writeCloud("/c.txt", "c", 30);
    makeCloudFolder(kOtherCloudRoot);
    writeOtherLocal("/report.txt", "report", 40);
    ASSERT_FALSE(manager_.syncOnce(twoRoots()).failed());
    const QString synced = "/a.txt  10  a\n/c.txt  30  c\n/docs/\n/docs/b.txt  20  b";
    ASSERT_EQ(localTree(), synced);
    ASSERT_EQ(cloudTree(), synced);

    std::shared_ptr<Storage> storage = cloud();
    storage->remove(kCloudRoot, false);
    ASSERT_EQ(storage->error(), std::nullopt);
    if (removed) removed();
    writeOtherLocal("/new.txt", "new", 50);
    const SyncRunResult result = manager_.syncOnce(twoRoots());
    EXPECT_TRUE(result.completed);
    EXPECT_FALSE(result.failed()) << result.statusMessage({}).toStdString();
    EXPECT_EQ(localTree(), synced);
    EXPECT_EQ(cloudTree(), synced);
    EXPECT_EQ(cloudTree(kOtherCloudRoot), "/new.txt  50  new\n/report.txt  40  report");
    EXPECT_TRUE(shell_->trashed.isEmpty());
    EXPECT_EQ(recordedPaths(kCloudRoot), (QStringList{"/a.txt", "/c.txt", "/docs", "/docs/b.txt"}));

    const auto keys = storedKeys();
    const SyncRunResult again = manager_.syncOnce(twoRoots());
    EXPECT_FALSE(again.failed()) << again.statusMessage({}).toStdString();
    EXPECT_EQ(storedKeys(), keys);
    EXPECT_EQ(localTree(), synced);
    EXPECT_TRUE(shell_->trashed.isEmpty());
  }
  // The Sync folder's cloud listing fails for another reason than a missing folder while `fail`
  // holds (it sets the service's fault and returns what takes it away): the run leaves that root
  // alone, both its sides and its state as they were, syncs the root after it, and ends as failed
  // with a reason that names the root; the shell checks the connection. Once the fault is gone,
  // the next run syncs the Sync folder too.
  void expectARootWhoseListingFailsLeavesTheOthersSynced(const std::function<std::function<void()>()>& fail) {
    writeLocal("/a.txt", "a", 10);
    makeCloudFolder(kOtherCloudRoot);
    ASSERT_FALSE(manager_.syncOnce(twoRoots()).failed());
    const QStringList recorded = recordedPaths(kCloudRoot);
    writeLocal("/new.txt", "new", 20);
    writeOtherLocal("/report.txt", "report", 40);

    const std::function<void()> clear = fail();
    const SyncRunResult result = manager_.syncOnce(twoRoots());
    clear();
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(result.failed());
    ASSERT_EQ(result.rootFailures.size(), 1);
    EXPECT_TRUE(result.rootFailures.front().startsWith(kCloudRoot + ": "))
        << result.rootFailures.front().toStdString();
    EXPECT_TRUE(QRegularExpression("^" + endLinePattern("syncErrorStatusWinMessage") + "\n" +
                                   QRegularExpression::escape(result.rootFailures.front()) + "$")
                    .match(result.statusMessage(QDateTime::currentDateTime()))
                    .hasMatch())
        << result.statusMessage(QDateTime::currentDateTime()).toStdString();
    EXPECT_EQ(shell_->failedTransferReports, 1);
    EXPECT_EQ(cloudTree(), "/a.txt  10  a");
    EXPECT_EQ(recordedPaths(kCloudRoot), recorded);
    EXPECT_EQ(cloudTree(kOtherCloudRoot), "/report.txt  40  report");
    EXPECT_TRUE(cloudTrash().isEmpty()) << cloudTrash().join(", ").toStdString();
    EXPECT_TRUE(shell_->trashed.isEmpty());

    const SyncRunResult again = manager_.syncOnce(twoRoots());
    EXPECT_FALSE(again.failed()) << again.statusMessage({}).toStdString();
    EXPECT_EQ(cloudTree(), "/a.txt  10  a\n/new.txt  20  new");
    EXPECT_EQ(localTree(), "/a.txt  10  a\n/new.txt  20  new");
  }
  QStringList recordedPaths(const QString& key) const {
    QStringList paths = SyncState::load(stateFile_).root(key).keys();
    paths.sort();
    return paths;
  }
  // Runs what the run posted to the main queue.
  static void drainMainQueue() {
    if (auto queue = std::dynamic_pointer_cast<ManualMainQueue>(Dispatch::mainQueue())) queue->drain();
  }

  std::unique_ptr<SyncTestCloud> account_;
  const QString localRoot_ = home("Sync");
  static inline const QString kOtherCloudRoot = QStringLiteral("/Documents");
  const QString otherRoot_ = home("Documents");
  const QString trash_ = home("Trash");
  const QString stateFile_ = home("sync.plist");
  std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>(trash_);
  std::shared_ptr<RecordingBrowser> browser_ = std::make_shared<RecordingBrowser>();
  std::shared_ptr<RecordingStatusWindow> window_ = std::make_shared<RecordingStatusWindow>();
  UserFiles files_;
  quint64 diskFree_ = quint64(1) << 40;
  // Puts a finished download in place; a test may make it fail.
  std::function<bool(const QString&, const QString&)> renameDownload_ = SyncLocalDisk{}.rename;
  // Called with the local path as each transfer starts; a test may change the disk there.
  std::function<void(const QString&)> beforeTransfer_;
  // Flushes finished downloads before they are put in place; a test may make it fail.
  std::function<QList<std::optional<QString>>(const QStringList&)> flushDownloads_ = SyncLocalDisk{}.flush;
  SyncManager manager_{stateFile_,
                       {shell_, browser_, window_},
                       {files_, [this] { return diskFree_; },
                        [this](const QString& from, const QString& to) { return renameDownload_(from, to); },
                        [this](const QString& localPath) {
                          if (beforeTransfer_) beforeTransfer_(localPath);
                        },
                        [this](const QStringList& paths) { return flushDownloads_(paths); }}};
};

}  // namespace kc::testing
