// The inotify tree watcher on real folders. A check that something is NOT reported makes a
// marker change after it: events arrive in order, so once the marker is seen everything before
// it has been read.
#include "TreeWatcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "AppLog.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

using namespace std::chrono_literals;

class TreeWatcherTest : public ::testing::Test {
 protected:
  QString path(const QString& relative) const { return root_ + "/" + relative; }
  void mkdir(const QString& relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
  void write(const QString& relative) {
    QFile file(path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  // The paths reported until the marker file's change is seen, relative to the root.
  QStringList changesUntilMarker() {
    write("marker");
    QStringList seen;
    for (int turn = 0; turn < 100 && !seen.contains("marker"); ++turn) {
      for (const TreeWatcher::Change& change : watcher_.wait(100ms)) {
        const QString relative = change.path.mid(root_.size() + 1);
        if (!seen.contains(relative)) seen.append(relative);
      }
    }
    EXPECT_TRUE(seen.contains("marker"));
    seen.removeAll("marker");
    return seen;
  }

  testing::TempDir dir_;
  const QString root_ = QString::fromStdString(dir_.str());
  TreeWatcher watcher_;
};

TEST_F(TreeWatcherTest, ChangesBelowTheTreeAreReportedAndNewFoldersAreWatched) {
  mkdir("a/b");
  mkdir(".hidden");
  ASSERT_TRUE(watcher_.watchTree(root_));
  EXPECT_EQ(watcher_.watchCount(), 3);  // the root, a and a/b

  write("a/b/deep.txt");
  write(".hidden/in-hidden.txt");
  write(".dotfile");
  EXPECT_EQ(changesUntilMarker(), QStringList{"a/b/deep.txt"});

  // A folder made (with a folder inside) after the watch started.
  mkdir("new/inner");
  EXPECT_TRUE(changesUntilMarker().contains("new"));
  write("new/file.txt");
  write("new/inner/file.txt");
  EXPECT_EQ(changesUntilMarker(), (QStringList{"new/file.txt", "new/inner/file.txt"}));

  // Reading is not a change.
  QFile read(path("a/b/deep.txt"));
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  read.readAll();
  EXPECT_EQ(changesUntilMarker(), QStringList{});
}

TEST_F(TreeWatcherTest, AMissingFolderIsNotWatched) {
  AppLog::Capture log;
  EXPECT_FALSE(watcher_.watchTree(path("missing")));
  EXPECT_EQ(watcher_.watchCount(), 0);
  EXPECT_TRUE(log.contains("Failed:inotify_add_watch"));
}

TEST_F(TreeWatcherTest, AtTheWatchLimitTheWatchesMadeStayAndTheLimitIsLoggedOnce) {
  mkdir("a");
  mkdir("b");
  mkdir("c");
  watcher_.setWatchLimitForTesting(2);
  AppLog::Capture log;
  ASSERT_TRUE(watcher_.watchTree(root_));
  EXPECT_EQ(watcher_.watchCount(), 2);
  EXPECT_TRUE(watcher_.limitReached());

  mkdir("d");
  write("loose.txt");
  const QStringList changes = changesUntilMarker();
  EXPECT_TRUE(changes.contains("d"));
  EXPECT_TRUE(changes.contains("loose.txt"));
  EXPECT_EQ(watcher_.watchCount(), 2);
  EXPECT_EQ(log.lines().filter("watch limit reached").size(), 1);

  // Once watches can be had again, folders made later are watched, without another line.
  watcher_.setWatchLimitForTesting(std::nullopt);
  mkdir("e");
  changesUntilMarker();
  EXPECT_EQ(watcher_.watchCount(), 3);
  EXPECT_EQ(log.lines().filter("watch limit reached").size(), 1);
}

}  // namespace
}  // namespace kc
