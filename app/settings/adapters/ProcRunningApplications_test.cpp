#include "adapters/ProcRunningApplications.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QUuid>

#include "TestEnvironment.h"
#include "adapters/KCRunningApplicationExtensions.h"

namespace kc {
namespace {

// A copy of sleep under a name no other process has, so only the test's own child matches.
TEST(ProcRunningApplications, FindsAndQuitsItsOwnChild) {
  kc::testing::TempDir dir;
  const QString name = "kc-sleeper-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
  const QString executable = QString::fromStdString((dir / name.toStdString()).string());
  ASSERT_TRUE(QFile::copy("/bin/sleep", executable));
  QProcess child;
  child.start(executable, {"600"});
  ASSERT_TRUE(child.waitForStarted());

  auto applications = std::make_shared<ProcRunningApplications>(
      QHash<QString, ProcRunningApplications::Program>{{"test.sleeper", {{name}, {}, {}}}});
  EXPECT_EQ(applications->runningApplicationsWithBundleIdentifier("test.sleeper"),
            QList<qint64>{child.processId()});
  EXPECT_TRUE(applications->runningApplicationsWithBundleIdentifier("test.unknown").isEmpty());
  EXPECT_FALSE(applications->launchApplication("test.sleeper"));

  RunningApplications::setShared(applications);
  EXPECT_TRUE(KCExtensions::terminateRunningApplicationsWithBundleIdentifier("test.sleeper"));
  EXPECT_FALSE(KCExtensions::isRunningApplicationsWithBundleIdentifier("test.sleeper"));
  RunningApplications::setShared(nullptr);
  EXPECT_TRUE(child.waitForFinished());
}

// A program that keeps a profile lock is the process the lock names, and only while that process
// runs one of the program's executables: its other copies (on other profiles) do not count.
TEST(ProcRunningApplications, AProgramWithAProfileLockIsTheProcessHoldingIt) {
  kc::testing::TempDir dir;
  const QString name = "kc-browser-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
  const QString executable = QString::fromStdString((dir / name.toStdString()).string());
  ASSERT_TRUE(QFile::copy("/bin/sleep", executable));
  QProcess holder;
  QProcess other;
  holder.start(executable, {"600"});
  other.start(executable, {"600"});
  ASSERT_TRUE(holder.waitForStarted() && other.waitForStarted());
  QProcess stranger;  // holds the lock but is not the program
  stranger.start("/bin/sleep", {"600"});
  ASSERT_TRUE(stranger.waitForStarted());

  const QString lock = QString::fromStdString((dir / "SingletonLock").string());
  auto applications =
      std::make_shared<ProcRunningApplications>(QHash<QString, ProcRunningApplications::Program>{
          {"test.browser", {{name}, {}, [lock] {
                              return QStringList{lock, lock + "-absent"};
                            }}}});
  const auto lockTo = [&](const QString& target) {
    QFile::remove(lock);
    ASSERT_TRUE(QFile::link(target, lock));
  };

  lockTo(QString("somehost-%1").arg(holder.processId()));
  EXPECT_EQ(applications->runningApplicationsWithBundleIdentifier("test.browser"),
            QList<qint64>{holder.processId()});
  lockTo(QString("127.0.0.1:+%1").arg(holder.processId()));
  EXPECT_EQ(applications->runningApplicationsWithBundleIdentifier("test.browser"),
            QList<qint64>{holder.processId()});
  lockTo(QString("somehost-%1").arg(stranger.processId()));
  EXPECT_TRUE(applications->runningApplicationsWithBundleIdentifier("test.browser").isEmpty());

  lockTo(QString("somehost-%1").arg(holder.processId()));
  RunningApplications::setShared(applications);
  EXPECT_TRUE(KCExtensions::terminateRunningApplicationsWithBundleIdentifier("test.browser"));
  RunningApplications::setShared(nullptr);
  EXPECT_TRUE(holder.waitForFinished());
  // A stale lock of a program that has gone.
  EXPECT_TRUE(applications->runningApplicationsWithBundleIdentifier("test.browser").isEmpty());
  EXPECT_EQ(other.state(), QProcess::Running);
  other.kill();
  stranger.kill();
  other.waitForFinished();
  stranger.waitForFinished();
}

}  // namespace
}  // namespace kc
