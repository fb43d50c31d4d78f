// Whole sync runs on the engine's storage backend, through the real client API library and
// engine to the fake service: both ways and back to rest, with uploads that never finished left
// out of the sync.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

  fakecloud::FakeCloud& fake() { return static_cast<OrvantaSyncCloud&>(*account_).cloud.cloud(); }

  // The engine keeps the listings it fetched until a new session begins.
  static void newSession() {
    EXPECT_EQ(Storage::logout(), std::nullopt);
    EXPECT_EQ(Storage::login(), std::nullopt);
  }

  // Runs the sync again, as Resume Sync does, until a run has no failed transfer or a generous
  // limit passes: the engine links up with a service that is back only at its next reconnect.
  SyncRunResult resumeUntilNoFailure() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    SyncRunResult result = syncOnce();
    while ((!result.completed || result.failedTransfers > 0) && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      result = syncOnce();
    }
    return result;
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

TEST_F(OrvantaSyncTest, ADownloadTheDiskDidNotTakeIsLeftOutOfItsBatch) {
  expectADownloadTheDiskDidNotTakeIsLeftOutOfItsBatch();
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

// The service ends while a file goes up, and comes back without the unfinished entry the upload
// had made: the next runs do not go by what the engine listed before the loss, and the file goes
// up whole.
TEST_F(OrvantaSyncTest, AnUploadCutOffByTheServicesEndCompletesOnceTheServiceIsBackWithoutIt) {
  const QByteArray bytes(256 * 1024, 'k');
  writeLocal("/big.bin", bytes, 10);
  fakecloud::FakeCloud& service = fake();
  fakecloud::FakeCloudOptions samePorts;
  samePorts.udmPort = service.Udm().Port();
  samePorts.ufrPort = service.Ufr().Port();
  samePorts.storagePort = service.Storage().Port();
  samePorts.accountPort = service.Account().Port();
  samePorts.morvanePort = service.Morvane().Port();
  service.ThrottleUploads(64 * 1024);
  // The service ends once the upload's first bytes are stored.
  std::optional<fakecloud::Entry> unfinished;
  std::thread outage([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
      unfinished = model().FindPath(u"/Sync/big.bin");
      if (unfinished && !model().StoredBytes(unfinished->storageFileNo).empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    service.Stop();
  });
  const SyncRunResult cut = syncOnce();
  outage.join();
  EXPECT_EQ(cut.failedTransfers, 1);
  ASSERT_TRUE(unfinished);
  const std::optional<fakecloud::Entry> left = model().Find(unfinished->fileNo);
  ASSERT_TRUE(left && left->uploadComplete == 0) << "the upload was not cut off";

  // Back, without the unfinished entry.
  model().Destroy(unfinished->fileNo);
  service.ThrottleUploads(0);
  ASSERT_TRUE(service.Start(samePorts)) << service.StartFailure();
  const SyncRunResult resumed = resumeUntilNoFailure();
  EXPECT_TRUE(resumed.completed);
  EXPECT_EQ(resumed.failedTransfers, 0) << qPrintable(resumed.firstTransferFailure);
  EXPECT_TRUE(cloudTree() == localTree()) << "the file did not go up whole";
}

// Another device's cleanup removes an unfinished entry that the engine still lists: an upload to
// its path takes it as gone and completes, and the file is replaced in place afterwards.
TEST_F(OrvantaSyncTest, AnUploadOntoAnUnfinishedEntryAnotherDeviceRemovedCompletes) {
  const std::optional<fakecloud::Entry> root = model().FindPath(u"/Sync");
  ASSERT_TRUE(root);
  const uint64_t unfinished = model().Insert(root->fileNo, u"half.bin", fakecloud::kFile).entry.fileNo;
  ASSERT_TRUE(syncOnce().completed);  // the engine lists the root, the unfinished entry in it
  model().Destroy(unfinished);

  writeLocal("/half.bin", "local bytes", 10);
  const SyncRunResult first = syncOnce();
  EXPECT_EQ(first.failedTransfers, 0) << qPrintable(first.firstTransferFailure);
  EXPECT_EQ(cloudTree(), "/half.bin  10  local bytes");

  writeLocal("/half.bin", "saved again", 20);
  const SyncRunResult second = syncOnce();
  EXPECT_EQ(second.failedTransfers, 0) << qPrintable(second.firstTransferFailure);
  EXPECT_EQ(cloudTree(), "/half.bin  20  saved again");
}

TEST_F(OrvantaSyncTest, NewItemsInCloudFoldersNamedInDecomposedFormUploadIntoThem) {
  expectNewItemsInDecomposedCloudFoldersUpload(model(), newSession);
}

TEST_F(OrvantaSyncTest, HiddenItemsStayInAFolderRemovedOnEitherSide) {
  expectHiddenItemsKeptInAFolderRemovedOnEitherSide();
}

TEST_F(OrvantaSyncTest, ItemsLeftAloneKeepTheirStateUntilSyncedAgain) {
  expectItemsLeftAloneKeepTheirStateUntilSyncedAgain();
}

// The engine keeps the listings it fetched until a new session begins: the runs after the change
// start one, so that the service is asked.
TEST_F(OrvantaSyncTest, AMissingCloudRootIsMadeAgainAndUploadedAndTheRootAfterItSyncs) {
  expectAMissingCloudRootIsMadeAgainAndUploaded(newSession);
}

TEST_F(OrvantaSyncTest, ARootWhoseListingFailsLeavesTheRootAfterItSynced) {
  expectARootWhoseListingFailsLeavesTheOthersSynced([this] {
    newSession();
    fake().Udm().FailNext(fakecloud::udm::kSelect, {fakecloud::ServerFault::Kind::Result, -5});
    return [this] { fake().Udm().ClearFaults(); };
  });
}

}  // namespace
}  // namespace kc
