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

class OrvantaSyncCloud : public testing::FakeServiceSyncCloud {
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
  fakecloud::AccountModel& model() { return static_cast<OrvantaSyncCloud&>(*account_).model(); }

  // The engine keeps the listings it fetched until a new session begins.
  static void newSession() {
    EXPECT_EQ(Storage::logout(), std::nullopt);
    EXPECT_EQ(Storage::login(), std::nullopt);
  }
};

TEST_F(OrvantaSyncTest, AFirstRunCopiesBothWaysAndASecondTransfersNothing) {
  // An upload that never finished: invisible to the sync on this backend, and left where it was.
  fakecloud::AccountModel& model = static_cast<OrvantaSyncCloud&>(*account_).model();
  const std::optional<fakecloud::Entry> root = model.FindPath(u"/Sync");
  ASSERT_TRUE(root);
  model.Insert(root->fileNo, u"half.bin", fakecloud::kFile);
  expectFirstRunCopiesBothWaysAndASecondTransfersNothing("/half.bin");
  EXPECT_TRUE(model.FindPath(u"/Sync/half.bin"));
}

TEST_F(OrvantaSyncTest, HostileCloudNamesAreLeftAloneAndTheSafeItemsBesideThemSync) {
  // The engine keeps the listings it fetched until a new session begins.
  expectHostileNamesLeftAlone(static_cast<OrvantaSyncCloud&>(*account_).model(), [] {
    EXPECT_EQ(Storage::logout(), std::nullopt);
    EXPECT_EQ(Storage::login(), std::nullopt);
  });
}

TEST_F(OrvantaSyncTest, LinksAndSpecialFilesAreNeitherFollowedUploadedNorReplaced) {
  expectLinksAndSpecialFilesLeftAlone();
}

TEST_F(OrvantaSyncTest, AFolderSwappedForALinkAsATransferStartsLeadsNowhere) {
  expectAFolderSwappedForALinkAsATransferStartsLeadsNowhere();
}

TEST_F(OrvantaSyncTest, HiddenCloudItemsNeitherComeDownNorGoToTheTrash) {
  expectHiddenCloudItemsStayInTheCloud();
}

// Names holding "/" are listed as they are here, and no such name is a local one.
TEST_F(OrvantaSyncTest, AFolderThatCannotBeListedAndAnEntryListedElsewhereLeaveTheRestSynced) {
  expectOddListingsLeaveTheRestOfTheRootSynced(model(), newSession);
}

TEST_F(OrvantaSyncTest, NamesThatDifferOnlyInTheirNormalFormAreLeftAlone) {
  expectNormalFormTwinsLeftAlone(model(), newSession);
}

// Names travel as UTF-16 here: the unpaired surrogates arrive as they are, and only "r\uFFFD"
// is a name the disk keeps.
TEST_F(OrvantaSyncTest, NamesTheDiskCannotKeepAreLeftAlone) {
  expectNamesTheDiskCannotKeepLeftAlone(model(), {QStringLiteral("r\uFFFD")}, newSession);
}

}  // namespace
}  // namespace kc
