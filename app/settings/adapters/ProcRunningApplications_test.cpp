#include "adapters/ProcRunningApplications.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include "TestEnvironment.h"
#include "adapters/KCApplication.h"
#include "adapters/KCRunningApplicationExtensions.h"
#include "testsupport/SettingsTestHome.h"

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

// A profiles folder with the profile in use and a second one beside it.
void writeTwoProfiles(const kc::testing::SettingsTestHome& home, const QString& folder) {
  home.writeFile(QDir(home.path(".")).relativeFilePath(folder) + "/profiles.ini",
                 "[Profile0]\nName=default\nIsRelative=1\nPath=a.default\nDefault=1\n\n"
                 "[Profile1]\nName=other\nIsRelative=1\nPath=b.other\n");
  QDir().mkpath(folder + "/a.default");
  QDir().mkpath(folder + "/b.other");
}

// Starts a copy of sleep named `name` that holds a write lock on `lockFile` (as Firefox and
// Thunderbird hold their .parentlock); returns once the copy runs, or -1.
pid_t startLockHolder(const QString& executable, const QString& lockFile) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  const QByteArray program = QFile::encodeName(executable);
  const QByteArray lock = QFile::encodeName(lockFile);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0600);  // kept open across exec
    struct flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &hold) != 0) _exit(127);
    execl(program.constData(), program.constData(), "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(ready[1]);
  char byte;
  // The pipe closes when the copy has replaced the child's image (or the child has failed).
  while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  return pid;
}

// A restore replaces a Mozilla program's whole profiles folder, so the program counts as running
// while it holds any profile of that folder, through its lock link or its .parentlock.
TEST(ProcRunningApplications, AMozillaProgramOnAnotherProfileOfTheFolderIsRunning) {
  kc::testing::SettingsTestHome home;
  kc::testing::TempDir bin;
  const QString thunderbird = QString::fromStdString((bin / "thunderbird").string());
  const QString firefox = QString::fromStdString((bin / "firefox").string());
  ASSERT_TRUE(QFile::copy("/bin/sleep", thunderbird));
  ASSERT_TRUE(QFile::copy("/bin/sleep", firefox));
  writeTwoProfiles(home, home.roots().thunderbird);
  writeTwoProfiles(home, home.roots().firefox);
  ProcRunningApplications applications;
  EXPECT_TRUE(applications.runningApplicationsWithBundleIdentifier(kKCThunderbirdBundleId).isEmpty());
  EXPECT_TRUE(applications.runningApplicationsWithBundleIdentifier(kKCFirefoxBundleId).isEmpty());

  QProcess mailer;
  mailer.start(thunderbird, {"600"});
  ASSERT_TRUE(mailer.waitForStarted());
  ASSERT_TRUE(QFile::link(QString("127.0.0.1:+%1").arg(mailer.processId()),
                          home.roots().thunderbird + "/b.other/lock"));
  const pid_t browser = startLockHolder(firefox, home.roots().firefox + "/b.other/.parentlock");
  ASSERT_GT(browser, 0);

  EXPECT_EQ(applications.runningApplicationsWithBundleIdentifier(kKCThunderbirdBundleId),
            QList<qint64>{mailer.processId()});
  EXPECT_EQ(applications.runningApplicationsWithBundleIdentifier(kKCFirefoxBundleId), QList<qint64>{browser});

  mailer.kill();
  mailer.waitForFinished();
  ::kill(browser, SIGKILL);
  waitpid(browser, nullptr, 0);
  // Both locks are stale now: the link names a process that has gone, the file lock went with it.
  EXPECT_TRUE(applications.runningApplicationsWithBundleIdentifier(kKCThunderbirdBundleId).isEmpty());
  EXPECT_TRUE(applications.runningApplicationsWithBundleIdentifier(kKCFirefoxBundleId).isEmpty());
}

}  // namespace
}  // namespace kc
