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
      QHash<QString, ProcRunningApplications::Program>{{"test.sleeper", {{name}, {}}}});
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

}  // namespace
}  // namespace kc
