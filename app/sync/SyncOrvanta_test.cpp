// Whole sync runs on the engine's storage backend, through the real client API library and
// engine to the fake service: both ways and back to rest, with uploads that never finished left
// out of the sync.
#include <gtest/gtest.h>

#include "OrvantaTestCloud.h"
#include "QtTestPrinters.h"
#include "SyncManager.h"
#include "testsupport/SyncTestFixture.h"

namespace kc {
namespace {

class OrvantaSyncCloud : public testing::SyncTestCloud {
 public:
  OrvantaSyncCloud() {
    EXPECT_EQ(Storage::login(), std::nullopt);
    EXPECT_EQ(cloud.server().getContractInfo(), std::nullopt);  // the capacity the uploads check
  }
  fakecloud::AccountModel& model() override { return cloud.model(); }
  ScriptedAlerts& alerts() override { return cloud.alerts(); }

  testing::OrvantaTestCloud cloud;
};

class OrvantaSyncTest : public testing::SyncFixture {
 public:
  OrvantaSyncTest() : SyncFixture(std::make_unique<OrvantaSyncCloud>()) {}
};

QString withoutLinesOf(const QString& tree, const QString& path) {
  QStringList lines = tree.split('\n');
  lines.removeIf([&](const QString& line) { return line.startsWith(path + "  "); });
  return lines.join('\n');
}

TEST_F(OrvantaSyncTest, AFirstRunCopiesBothWaysAndASecondTransfersNothing) {
  // An upload that never finished: invisible to the sync on this backend.
  const std::optional<fakecloud::Entry> root = account_->model().FindPath(u"/Sync");
  ASSERT_TRUE(root);
  account_->model().Insert(root->fileNo, u"half.bin", fakecloud::kFile);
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
  EXPECT_EQ(withoutLinesOf(cloudTree(), "/half.bin"), expected);
  const QStringList all{"/docs", "/docs/notes.txt", "/mine.txt", "/same.txt", "/theirs.txt"};
  EXPECT_EQ(recordedPaths(localRoot_), all);
  EXPECT_EQ(recordedPaths(kCloudRoot), all);

  const auto keys = storedKeys();
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(storedKeys(), keys);
  EXPECT_EQ(localTree(), expected);
  EXPECT_TRUE(cloudTrash().isEmpty());
  EXPECT_TRUE(shell_->trashed.isEmpty());
  EXPECT_TRUE(account_->model().FindPath(u"/Sync/half.bin")) << "left where it was";
}

}  // namespace
}  // namespace kc
