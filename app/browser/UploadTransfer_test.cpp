// The upload's two workers on real local folders against the fake service through the real
// backends: the counted totals, what replacing leaves in the cloud when the upload lands, fails or
// is cancelled, and which message a failure gets.
#include "UploadTransfer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "QtTestPrinters.h"
#include "StorageError.h"
#include "testsupport/CloudFileBytes.h"
#include "testsupport/CloudFileWindowRig.h"
#include "testsupport/LocalFiles.h"

namespace kc {
namespace {

// The type is qint64 to match the fixture's parameter, which goes on to CloudFileWindowRig and
// BrowserTestCloud; there 1 chooses the engine's storage.
constexpr qint64 kEngineStorage = 1;

// The expected totals follow size / 16 * 16 + 16, so padding adds at least one byte: 10 bytes
// count as 16, an exact 16 as 32 and an empty file as 16. A folder adds nothing itself and is
// walked to its depth: "two" holds two files of 10 bytes, giving 32 bytes and 2 files. The last
// case sums 16 + 32 + 32 = 80 bytes over 1 + 1 + 2 = 4 files, which would come out higher if an
// item were padded a second time.
TEST(UploadCountTest, EachItemIsPaddedToWholeCipherBlocksOnce) {
  QTemporaryDir local;
  testing::writeFile(local.filePath("ten"), QByteArray(10, 'x'));
  testing::writeFile(local.filePath("sixteen"), QByteArray(16, 'x'));
  testing::writeFile(local.filePath("empty"), "");
  QDir().mkpath(local.filePath("two/sub"));
  testing::writeFile(local.filePath("two/a"), QByteArray(10, 'x'));
  testing::writeFile(local.filePath("two/sub/b"), QByteArray(10, 'x'));
  // Fills in localPath alone; the counting cases need no cloud destination.
  const auto item = [&](const QString& name) {
    UploadItem counted;
    counted.localPath = local.filePath(name);
    return counted;
  };
  const struct {
    QList<UploadItem> items;
    quint64 bytes;
    quint64 files;
  } cases[] = {
      {{item("ten")}, 16, 1},
      {{item("sixteen")}, 32, 1},
      {{item("empty")}, 16, 1},
      {{item("two")}, 32, 2},
      {{item("ten"), item("sixteen"), item("two")}, 80, 4},
  };
  const std::atomic<bool> notCancelled{false};
  for (const auto& c : cases) {
    const UploadCount count = countUpload(c.items, notCancelled);
    EXPECT_EQ(count.totalBytes, c.bytes) << c.items.size();
    EXPECT_EQ(count.totalFiles, c.files) << c.items.size();
    EXPECT_EQ(count.error, std::nullopt);
  }

  // The flag is set before the walk begins, so even the folder's two files must stay uncounted.
  const std::atomic<bool> cancelled{true};
  EXPECT_EQ(countUpload({item("two")}, cancelled).totalFiles, 0u) << "a cancelled walk reads nothing";
}

class UploadTransferTest : public ::testing::TestWithParam<qint64> {
 protected:
  // Runs the real pre-check against the account as it stands now, so a test can change the cloud
  // between plan() and transfer(). A refused plan records a failure and gives an empty list, which
  // lets the caller carry on without dereferencing a missing plan.
  QList<UploadItem> plan(const QStringList& names, const QString& destination) {
    QStringList paths;
    for (const QString& name : names) paths.append(local.filePath(name));
    const std::shared_ptr<Storage> storage = Storage::storage();
    const UploadPreCheckResult result = checkUpload(paths, destination, *storage);
    EXPECT_TRUE(result.plan);
    return result.plan ? result.plan->items : QList<UploadItem>();
  }
  // Runs the transfer, cancelling it when the file of that name starts.
  std::optional<Error> transfer(const QList<UploadItem>& items, const QString& cancelAt = {}) {
    // One backend object serves the whole run: the callback cancels it and the final error is read
    // from it. A fresh one for each call keeps a cancelled or failed run from colouring the next.
    const std::shared_ptr<Storage> storage = Storage::storage();
    transferUpload(items, *storage, [&](int type, const QString& path, quint64) {
      // The leading slash makes the whole file name match, so "first.txt" would not stop at
      // "/x/notfirst.txt". An empty cancelAt lets the transfer run to its end.
      if (type == TransferType::kStarted && !cancelAt.isEmpty() && path.endsWith("/" + cancelAt))
        storage->cancel();
    });
    // Work may still be queued when the call returns, so the queue is emptied before the error is
    // read.
    Dispatch::waitForGlobalQueue();
    return storage->error();
  }

  // Declared before the reference below, which binds to the rig's own cloud; members are built in
  // this order.
  testing::CloudFileWindowRig rig{GetParam()};
  testing::BrowserTestCloud& cloud = rig.cloud;
  QTemporaryDir local;
};

// Covers three kinds of replacement in one run: the same name, a name differing in case, and a
// folder differing in case. The file ends up under its local spelling with the old one in the
// trash, while the folder keeps the cloud's spelling and its existing content.
TEST_P(UploadTransferTest, ALandedUploadReplacesAndTrashesTheOtherCaseOnlyAfterwards) {
  cloud.putFile("/Documents/same.txt", "old same");
  cloud.putFile("/Documents/Case.txt", "old case");
  testing::writeFile(local.filePath("same.txt"), "new same");
  testing::writeFile(local.filePath("case.txt"), "new case");
  cloud.putFile("/Documents/Folder/cloud-only.txt", "kept");
  QDir().mkpath(local.filePath("folder"));
  testing::writeFile(local.filePath("folder/local-only.txt"), "added");

  EXPECT_EQ(transfer(plan({"same.txt", "case.txt", "folder"}, "/Documents")), std::nullopt);

  EXPECT_EQ(testing::cloudBytes("/Documents/same.txt"), "new same");
  EXPECT_EQ(testing::cloudBytes("/Documents/case.txt"), "new case");
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList({"Folder/", "case.txt", "same.txt"}));
  EXPECT_EQ(cloud.backend().names("/Documents/Folder"), QStringList({"cloud-only.txt", "local-only.txt"}))
      << "merged into under its own spelling";
  EXPECT_TRUE(cloud.backend().trashPaths().contains("/Documents/Case.txt"));
}

// The cases share one account and each checks all three old files, so damage left by one case also
// shows in those after it. The exact listing further proves that no second.txt stays beside
// Second.txt.
TEST_P(UploadTransferTest, ACancelledReplacementKeepsThePreviousCloudVersions) {
  cloud.putFile("/Documents/first.txt", "old first");
  cloud.putFile("/Documents/Second.txt", "old second");
  cloud.putFile("/Documents/f/inside.txt", "old inside");
  testing::writeFile(local.filePath("first.txt"), "new first");
  testing::writeFile(local.filePath("second.txt"), "new second");
  QDir().mkpath(local.filePath("f"));
  testing::writeFile(local.filePath("f/inside.txt"), "new inside");

  // For the folder, the cancel comes at the file inside it, once the transfer has reached the
  // folder's content.
  const struct {
    const char* item;
    const char* cancelAt;
  } cases[] = {{"f", "inside.txt"}, {"first.txt", "first.txt"}, {"second.txt", "second.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const std::optional<Error> error = transfer(plan({c.item}, "/Documents"), c.cancelAt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, StorageCode::kCancelled);
    EXPECT_EQ(testing::cloudBytes("/Documents/f/inside.txt"), "old inside");
    EXPECT_EQ(testing::cloudBytes("/Documents/first.txt"), "old first");
    EXPECT_EQ(testing::cloudBytes("/Documents/Second.txt"), "old second");
    EXPECT_EQ(cloud.backend().names("/Documents"), QStringList({"Second.txt", "f/", "first.txt"}));
  }
}

TEST_P(UploadTransferTest, AFullAccountFailsWithTheStorageMessageAndSendsNothing) {
  cloud.putFile("/Documents/used.txt", "something used");
  testing::writeFile(local.filePath("a.txt"), "a");
  const QList<UploadItem> items = plan({"a.txt"}, "/Documents");

  // The capacity drops to zero after planning, so the pre-check has already passed and the error
  // must come from the transfer. The contract information is then fetched again before the upload
  // starts.
  rig.web().Handler().UpdateProfile(
      [](fakecloud::AccountProfile& profile) { profile.storageCapacity = "0"; });
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  std::optional<Error> error = transfer(items);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, StorageCode::kStorageOver);
  EXPECT_EQ(uploadFailureMessageKey(*error), "storageOverErrorMessage");
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList({"used.txt"}));
}

// A file goes up into its folder, a folder begins by making itself there: either way a missing
// folder is no full account.
TEST_P(UploadTransferTest, AFolderRemovedSincePlanningFailsWithTheUploadsMessage) {
  testing::writeFile(local.filePath("a.txt"), "a");
  QDir().mkpath(local.filePath("f"));
  testing::writeFile(local.filePath("f/inside.txt"), "inside");
  for (const QString item : {"a.txt", "f"}) {
    SCOPED_TRACE(item.toStdString());
    // Made anew in each round, because the previous round ended with the folder in the trash.
    cloud.putFolder("/Documents/sub");
    const QList<UploadItem> items = plan({item}, "/Documents/sub");
    // Trashed between plan() and transfer(), so the plan still names a destination that is gone.
    cloud.putInTrash("/Documents/sub");

    const std::optional<Error> error = transfer(items);
    ASSERT_TRUE(error);
    EXPECT_EQ(uploadFailureMessageKey(*error), "uploadFileFailMessage") << error->description.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackends, UploadTransferTest,
                         ::testing::Values(kEngineStorage, MorvaneStorage::kStorageType),
                         [](const auto& info) {
                           // The returned text becomes the suffix of each test's name; GoogleTest
                           // requires it to be unique and free of spaces and punctuation.
                           return info.param == kEngineStorage ? "Orvanta" : "Morvane";
                         });

// The engine's storage: an unfinished upload is listed, and an expired ticket that the account
// server does not renew fails in the domain "SERVER".
class UploadTransferEngineTest : public UploadTransferTest {};

TEST_P(UploadTransferEngineTest, AnUnfinishedUploadIsDeletedJustBeforeItsItemAndNotEarlier) {
  // Seeding writes past the application, so it has to come before plan() first lists the folder.
  // The false marks the upload as unfinished.
  cloud.seed("/Documents/late.txt", "half", false);
  cloud.seed("/Documents/early.txt", "old early");
  testing::writeFile(local.filePath("early.txt"), "new early");
  testing::writeFile(local.filePath("late.txt"), "new late");
  const QList<UploadItem> items = plan({"early.txt", "late.txt"}, "/Documents");
  ASSERT_EQ(items.size(), 2);
  ASSERT_EQ(items[1].removeBefore, "/Documents/late.txt");

  // Cancelling at the first item ends the run before the second item's removeBefore is acted on.
  ASSERT_TRUE(transfer(items, "early.txt"));
  std::optional<fakecloud::Entry> late = cloud.backend().at("/Documents/late.txt");
  ASSERT_TRUE(late) << "a failure before its item leaves the unfinished upload";
  EXPECT_EQ(late->uploadComplete, 0u);

  // The same plan is run again, since the cancelled run left its removal still to be done.
  EXPECT_EQ(transfer(items), std::nullopt);
  EXPECT_EQ(testing::cloudBytes("/Documents/late.txt"), "new late");
  EXPECT_FALSE(cloud.backend().trashPaths().contains("/Documents/late.txt")) << "deleted for good";
}

// The error carries the same code as a full account but another domain, so the message must be
// chosen from both. Compare the full account test, where that code gives the storage message.
TEST_P(UploadTransferEngineTest, AnAccountServerFailureWithTheFullCodeIsNotAFullAccount) {
  cloud.putFolder("/Documents");
  testing::writeFile(local.filePath("a.txt"), "a");
  const QList<UploadItem> items = plan({"a.txt"}, "/Documents");
  // The two faults work in sequence: the failed insert sends the client for a new ticket, and that
  // request then fails with the full account's code.
  cloud.backend().cloud().cloud().Udm().FailNext(fakecloud::udm::kInsert,
                                                 {fakecloud::ServerFault::Kind::Result, -932});
  rig.web().FailNext("getStorageTicket", fakecloud::AccountFault::Status(StorageCode::kStorageOver));

  const std::optional<Error> error = transfer(items);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, StorageDomain::kServer);
  EXPECT_EQ(error->code, StorageCode::kStorageOver);
  EXPECT_EQ(uploadFailureMessageKey(*error), "uploadFileFailMessage");
}

// A suite of its own runs these tests for the engine alone; the tests of the base fixture are not
// repeated here.
INSTANTIATE_TEST_SUITE_P(Engine, UploadTransferEngineTest, ::testing::Values(kEngineStorage));

}  // namespace
}  // namespace kc
