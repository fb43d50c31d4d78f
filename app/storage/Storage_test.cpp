/*
 * Exercises the storage layer against an in-memory cloud and a test account server, checking both
 * the results callers see and the calls and paths the cloud records. The fixture fills one cloud
 * and installs it as the backend. Tests that need another tree or other traits install them first
 * and only then ask Storage for an object. Backend registrations and the table of live objects
 * belong to the process, not to one object, so some tests reset the backends or first check that
 * the table is empty. After most operations a test reads error(), since the outcome is kept on the
 * storage object.
 */
#include "Storage.h"

#include <gtest/gtest.h>

#include <thread>

#include "AppLog.h"
#include "QtTestPrinters.h"
#include "StorageError.h"
#include "UnreachableNetwork.h"
#include "testsupport/MemoryStorage.h"
#include "testsupport/RecordingSessionHooks.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

using testing::MemoryCloud;
using testing::MemoryStorage;

// A fixed UTC time at the given minute past ten, so at(30) is later than at(5) and expected dates
// compare exactly. The minute must stay within 0 to 59, or QTime is invalid.
QDateTime at(int minute) { return QDateTime(QDate(2026, 5, 1), QTime(10, minute), Qt::UTC); }

// Reduces entries to their locations in the order received, so a comparison checks the order too.
// An entry with an empty path is shown by its href, which lets trash listings be compared like
// folder listings.
QStringList pathsOf(const QList<CloudEntry>& entries) {
  QStringList paths;
  for (const CloudEntry& entry : entries) paths.append(entry.path.isEmpty() ? entry.href : entry.path);
  return paths;
}

class StorageTest : public ::testing::Test {
 protected:
  // Seeds the three situations of thumbnail folding: an item with a sibling (a), an item without
  // one (b) and a sibling whose item does not exist (orphan). GoogleTest builds a new fixture for
  // each test, so changes to this cloud do not carry over.
  StorageTest() {
    MemoryStorage::install(cloud_);
    cloud_->putStored("/Sync/a", "A");
    cloud_->putStored("/Sync/a$thumb", "T");
    cloud_->putStored("/Sync/b", "B");
    cloud_->putStored("/Sync/orphan$thumb", "O");
    cloud_->putFolder("/Photos");
  }

  // Declared before the cloud, so the account is set up first and torn down last.
  testing::StorageTestAccount account_;
  std::shared_ptr<MemoryCloud> cloud_ = std::make_shared<MemoryCloud>();
};

// Four stored files in /Sync give two entries: a$thumb becomes the thumbnail of a, and
// orphan$thumb is dropped because it has no item to belong to.
TEST_F(StorageTest, ListingsFoldThumbnailSiblingsIntoTheirItems) {
  const auto storage = Storage::storage();
  const QList<CloudEntry> list = storage->getList("/Sync");
  ASSERT_FALSE(storage->error());
  ASSERT_EQ(pathsOf(list), QStringList({"/Sync/a", "/Sync/b"})) << "siblings are never listed alone";
  // An assertion rather than an expectation, because the next line dereferences the thumbnail.
  ASSERT_TRUE(list[0].thumbnail);
  EXPECT_EQ(list[0].thumbnail->path, "/Sync/a$thumb");
  EXPECT_FALSE(list[1].thumbnail);

  storage->remove("/Sync/a", false);
  const QList<CloudEntry> trash = storage->getTrashList();
  ASSERT_EQ(pathsOf(trash), QStringList({"/Sync/a"})) << "the trash folds by \"href\"";
  ASSERT_TRUE(trash[0].thumbnail);
  EXPECT_EQ(trash[0].thumbnail->href, "/Sync/a$thumb");
}

TEST_F(StorageTest, ItemOperationsRepeatOnTheSiblingAndForgetItsOutcome) {
  // The expected calls are compared in order, the item before its sibling. The expected paths are
  // the whole cloud, folders included, so a stray change elsewhere also fails the case.
  struct Case {
    const char* name;
    std::function<void(Storage&)> run;
    QStringList calls;
    QStringList pathsAfter;
  };
  // The paths the fixture seeds. They serve both as the list to copy into each case's cloud and as
  // the expected outcome when the item operation fails.
  const QStringList untouched{"/Photos",       "/Sync",   "/Sync/a",
                              "/Sync/a$thumb", "/Sync/b", "/Sync/orphan$thumb"};
  const std::vector<Case> cases = {
      {"remove",
       [](Storage& s) { s.remove("/Sync/a", false); },
       {"remove /Sync/a", "remove /Sync/a$thumb"},
       {"/Photos", "/Sync", "/Sync/b", "/Sync/orphan$thumb"}},
      {"rename",
       [](Storage& s) { s.rename("/Sync/a", "c"); },
       {"rename /Sync/a", "rename /Sync/a$thumb"},
       {"/Photos", "/Sync", "/Sync/b", "/Sync/c", "/Sync/c$thumb", "/Sync/orphan$thumb"}},
      {"move",
       [](Storage& s) { s.move("/Sync/a", "/Photos"); },
       {"move /Sync/a", "move /Sync/a$thumb"},
       {"/Photos", "/Photos/a", "/Photos/a$thumb", "/Sync", "/Sync/b", "/Sync/orphan$thumb"}},
      {"without sibling",
       [](Storage& s) { s.remove("/Sync/b", true); },
       {"remove /Sync/b", "remove /Sync/b$thumb"},
       {"/Photos", "/Sync", "/Sync/a", "/Sync/a$thumb", "/Sync/orphan$thumb"}},
      {"failing item",
       [](Storage& s) { s.rename("/Sync/missing", "c"); },
       {"rename /Sync/missing"},
       untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operations change the cloud, so each case starts from its own copy; otherwise the rename
    // case would no longer find the item removed before it.
    auto fresh = std::make_shared<MemoryCloud>();
    // Only files are copied. /Sync comes into being with the files in it, while /Photos holds none
    // and has to be made separately below.
    for (const QString& path : untouched)
      if (!cloud_->item(path)->isDirectory) fresh->putStored(path, cloud_->item(path)->stored);
    fresh->putFolder("/Photos");
    MemoryStorage::install(fresh);
    const auto storage = Storage::storage();
    c.run(*storage);
    EXPECT_EQ(fresh->calls(), c.calls);
    EXPECT_EQ(fresh->paths(), c.pathsAfter);
    // In the case without a sibling the second call finds nothing to remove, yet no error may
    // remain. Only a failing item reports one, and then the sibling is not tried at all.
    EXPECT_EQ(storage->error().has_value(), QString(c.name) == "failing item");
  }
}

TEST_F(StorageTest, TrashOperationsFindTheSiblingByItsOwnPath) {
  const auto storage = Storage::storage();
  storage->remove("/Sync/b", false);
  storage->remove("/Sync/a", false);
  const QList<CloudEntry> trash = storage->getTrashList();
  ASSERT_EQ(trash.size(), 2);
  // The trash lists items in the order they were removed, and b went first, so a is at index 1.
  const CloudEntry& a = trash[1];
  ASSERT_EQ(a.href, "/Sync/a");
  // The rest of the test proves something only if the two numbers differ: with equal ones, using
  // the item's number for the sibling would go unnoticed.
  ASSERT_NE(a.fileNumber, a.thumbnail->fileNumber);
  cloud_->takeCalls();

  storage->restore("/Sync/a", a.fileNumber);
  EXPECT_FALSE(storage->error());
  EXPECT_TRUE(cloud_->item("/Sync/a$thumb")) << "the sibling's own number, not the item's, brings it back";
  // The trash held b, a and a$thumb; restoring a takes two of them out and leaves b.
  EXPECT_EQ(cloud_->trashPaths().size(), 1);

  storage->remove("/Sync/a", false);
  // The item is in the trash a second time, so its number is read again instead of reusing the one
  // from the first removal.
  const CloudEntry again = storage->getTrashList().last();
  storage->shred("/Sync/a", again.fileNumber);
  EXPECT_FALSE(storage->error());
  EXPECT_EQ(cloud_->trashPaths().size(), 1) << cloud_->trashPaths().join(", ").toStdString();

  // The first call already shredded this entry, so the same number now matches nothing.
  storage->shred("/Sync/a", again.fileNumber);
  ASSERT_TRUE(storage->error()) << "a failed item operation keeps its error";
  EXPECT_EQ(storage->error()->code, MemoryStorage::kNotFound);
}

// Checks a depth-first order: d1 is followed by everything below it before the walk goes on to
// empty and g. The listed folder /Sync is not part of its own result.
TEST_F(StorageTest, ListAllReturnsEachFolderBeforeItsSubtreeWithItsLatestDate) {
  auto tree = std::make_shared<MemoryCloud>();
  tree->putFolder("/Sync/d1", at(1));
  tree->putStored("/Sync/d1/f", "F", at(30));
  tree->putStored("/Sync/d1/f$thumb", "T", at(50));
  tree->putFolder("/Sync/d1/sub", at(2));
  tree->putFolder("/Sync/d1/sub/empty", at(3));
  tree->putStored("/Sync/g", "G", at(40));
  tree->putFolder("/Sync/empty", at(5));
  MemoryStorage::install(tree);

  const auto storage = Storage::storage();
  const QList<CloudEntry> all = storage->getListAll("/Sync");
  ASSERT_FALSE(storage->error());
  EXPECT_EQ(pathsOf(all), QStringList({"/Sync/d1", "/Sync/d1/f", "/Sync/d1/sub", "/Sync/d1/sub/empty",
                                       "/Sync/empty", "/Sync/g"}));
  // Under d1 the dates are 30 for f, 2 for sub and 3 for sub/empty, so 30 is the latest; counting
  // f$thumb would give 50.
  EXPECT_EQ(all[0].modDateAlt, at(30)) << "the sibling's date does not count";
  // The folder itself is dated 2, but the empty folder inside it is dated 3, and the later date is
  // reported.
  EXPECT_EQ(all[2].modDateAlt, at(3));
  EXPECT_EQ(all[3].modDateAlt, at(3)) << "an empty folder keeps its own date";
  EXPECT_FALSE(all[1].modDateAlt.isValid()) << "files get no modDateAlt";

  // An empty list without an error means an empty folder, which callers can tell from a failed
  // listing only by error().
  EXPECT_TRUE(storage->getListAll("/Sync/empty").isEmpty());
  EXPECT_FALSE(storage->error());
}

TEST_F(StorageTest, AnInterruptedListAllNeverLooksComplete) {
  auto tree = std::make_shared<MemoryCloud>();
  tree->putStored("/Sync/d1/f", "F");
  tree->putStored("/Sync/d1/sub/h", "H");
  tree->putStored("/Sync/d2/x", "X");
  MemoryStorage::install(tree);
  const auto storage = Storage::storage();

  // Cancels from inside the walk, at the moment it asks for a nested folder, so the cancellation
  // arrives when part of the tree has already been collected.
  tree->setOnCall([&](const QString& call) {
    if (call == "getList /Sync/d1/sub") storage->cancelForGetListAll();
  });
  AppLog::Capture log;
  const QList<CloudEntry> cancelled = storage->getListAll("/Sync");
  ASSERT_TRUE(storage->error()) << "a cancelled listing must not read as a whole tree";
  EXPECT_EQ(storage->error()->code, StorageCode::kCancelled);
  // The full tree has six entries: d1, d1/f, d1/sub, d1/sub/h, d2 and d2/x.
  EXPECT_LT(cancelled.size(), 6);
  EXPECT_TRUE(log.contains("canceled"));

  // The hook has to go first, or it would cancel the next walk at the same folder again.
  tree->setOnCall({});
  EXPECT_EQ(storage->getListAll("/Sync").size(), 6) << "the next listing starts with the flag cleared";
  EXPECT_FALSE(storage->error());

  tree->failOn("getList", "/Sync/d2", Error{"MEMORY", 500, "refused"});
  const QList<CloudEntry> partial = storage->getListAll("/Sync");
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, 500);
  // What was collected before the failure is still returned, but d2 itself is absent because its
  // own listing failed. Only the error marks the result as incomplete.
  EXPECT_EQ(pathsOf(partial), QStringList({"/Sync/d1", "/Sync/d1/f", "/Sync/d1/sub", "/Sync/d1/sub/h"}));
  EXPECT_TRUE(log.contains("Failed:Storage::getListAll:[/Sync/d2]"));
}

TEST_F(StorageTest, CancelAllReachesEveryObjectInTheTable) {
  // Objects left over from elsewhere would occupy slots and shift the point at which the table is
  // full.
  ASSERT_EQ(Storage::liveObjectCount(), 0);
  std::vector<std::shared_ptr<Storage>> objects;
  // The bound is inclusive on purpose: it makes one object more than the table has slots.
  for (int i = 0; i <= Storage::kTableSize; ++i) objects.push_back(Storage::storage());
  EXPECT_EQ(Storage::liveObjectCount(), Storage::kTableSize);
  Storage::cancelAll();
  EXPECT_TRUE(objects.front()->cancelFlag());
  EXPECT_TRUE(objects[Storage::kTableSize - 1]->cancelFlag());
  EXPECT_FALSE(objects.back()->cancelFlag()) << "the 4097th object works but is not in the table";

  // Dropping one object in the middle frees a slot while the table is otherwise full, so the next
  // object can be registered only by reusing it.
  objects[7].reset();
  const auto late = Storage::storage();
  Storage::cancelAll();
  EXPECT_TRUE(late->cancelFlag()) << "a freed slot is taken again";
  objects.clear();
}

// Three threads create, use and drop objects while this one keeps walking the table to cancel
// them. Listing results are not checked, since a cancellation may arrive at any point; what counts
// is that the run ends with an empty table.
TEST_F(StorageTest, CancelAllWhileObjectsComeAndGo) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> makers;
  for (int t = 0; t < 3; ++t)
    makers.emplace_back([&] {
      while (!stop) {
        auto object = Storage::storage();
        object->getList("/Sync");
      }
    });
  for (int i = 0; i < 2000; ++i) Storage::cancelAll();
  // Must come before the joins, as the makers loop until they see it.
  stop = true;
  for (std::thread& maker : makers) maker.join();
  EXPECT_EQ(Storage::liveObjectCount(), 0);
}

TEST_F(StorageTest, BackendLoginSwitchFollowsTheAccountFlag) {
  int logins = 0, logouts = 0;
  // Login and logout only count their calls and return an empty optional, which means success. The
  // counters are captured by reference.
  Storage::registerBackend(1, {[this] { return std::make_shared<MemoryStorage>(cloud_); },
                               [&] {
                                 ++logins;
                                 return std::optional<Error>();
                               },
                               [&] {
                                 ++logouts;
                                 return std::optional<Error>();
                               },
                               {}});
  auto& server = testing::StorageTestAccount::server();
  // The result is an optional error, so false here means that the call succeeded, not that it was
  // refused.
  EXPECT_FALSE(Storage::logout());
  EXPECT_EQ(logouts, 0) << "nothing to log out before a login";
  EXPECT_FALSE(Storage::login());
  EXPECT_TRUE(server.storageLoginFlag());
  EXPECT_FALSE(Storage::logout());
  EXPECT_FALSE(server.storageLoginFlag());
  // Two logouts were requested but only the one after the login reached the backend.
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(logouts, 1);
}

// What a window asks of the backend comes from the traits registered for the account's storage
// type (1 here); a type no backend is registered for gives the plainest backend's.
TEST_F(StorageTest, TraitsFollowTheAccountsBackend) {
  StorageTraits engineLike;
  engineLike.offersCleanup = true;
  engineLike.lowestBandLimit = 64;
  MemoryStorage::install(cloud_, 1, engineLike);
  // A second backend with default traits shows that the account's type decides, not whichever
  // backend was installed last.
  MemoryStorage::install(cloud_, 2);
  EXPECT_TRUE(Storage::traits().offersCleanup);
  EXPECT_EQ(Storage::traits().lowestBandLimit, 64);

  // The account still has type 1, but nothing is registered for it now, so the band limit goes
  // from 64 to the default 512.
  Storage::resetBackends();
  const StorageTraits unknown = Storage::traits();
  EXPECT_FALSE(unknown.offersCleanup);
  EXPECT_FALSE(unknown.limitsDownloads);
  EXPECT_FALSE(unknown.listsUnfinishedUploads);
  EXPECT_EQ(unknown.lowestBandLimit, 512);
}

// The storage layer reports an account it has no backend for and fails; what follows (the fatal
// alert, the end of the process) is the application's to decide.
TEST_F(StorageTest, AnUnknownStorageTypeRaisesTheSessionEndAndFails) {
  Storage::resetBackends();
  const auto session = testing::RecordingSessionHooks::install();
  auto& server = testing::StorageTestAccount::server();
  // With the flag off a logout has nothing to do and succeeds; with it on, logout has to look for
  // a backend and meets the unknown type.
  server.setStorageLoginFlag(true);
  AppLog::Capture log;

  EXPECT_EQ(Storage::storage(), nullptr);
  const std::optional<Error> login = Storage::login();
  const std::optional<Error> logout = Storage::logout();
  EXPECT_EQ(login, StorageError::unknownStorageType(1));
  EXPECT_EQ(logout, StorageError::unknownStorageType(1));
  // One report each from storage(), login() and logout().
  EXPECT_EQ(session->raised(), std::vector<StorageSessionEnd>(3, StorageSessionEnd::UnknownStorageType));
  EXPECT_TRUE(log.contains("Invalid storage type"));
  EXPECT_TRUE(account_.alerts().shown().empty());
  EXPECT_TRUE(account_.exits().empty());
  EXPECT_FALSE(server.authKey().isEmpty()) << "the account stays logged in";
}

TEST_F(StorageTest, AnExpiredLoginIsRenewedBeforeRequests) {
  // A negative session length makes each login expired as soon as it is granted. The renewed one
  // is expired too, so every later check in this test has to renew again.
  account_.web().Handler().UpdateProfile([](fakecloud::AccountProfile& p) { p.sessionSeconds = -3600; });
  auto& server = testing::StorageTestAccount::server();
  ASSERT_EQ(server.login(testing::StorageTestAccount::kLoginID, testing::StorageTestAccount::kPassword),
            std::nullopt);
  const auto storage = Storage::storage();
  // Counted after the explicit login, so the difference below is the renewal alone.
  const std::size_t loginsBefore = account_.web().CountOf("login");

  storage->checkExpiration();
  EXPECT_EQ(account_.web().CountOf("login"), loginsBefore + 1);
  EXPECT_TRUE(account_.exits().empty());

  // Runs only where the test address really cannot be reached.
  if (testing::NetworkIsUnreachable()) {
    account_.setWebAPIURL(std::string("http://") + testing::kUnreachableAddress);
    storage->checkExpiration();
    EXPECT_TRUE(account_.exits().empty()) << "offline: carry on";
    EXPECT_TRUE(account_.alerts().shown().empty());
    // The working address has to be back before the next step, which needs the server to answer.
    account_.setWebAPIURL(account_.web().Url());
  }

  // Unlike the offline case the server is reached here and answers with an error, and that ends
  // the session: one exit with -1 after the fatal alert.
  account_.web().FailNext("login", fakecloud::AccountFault::Status(500));
  storage->checkExpiration();
  EXPECT_EQ(account_.exits(), std::vector<int>{-1});
  ASSERT_FALSE(account_.alerts().shown().empty());
  EXPECT_EQ(account_.alerts().shown().back().messageKey, "fatalErrorMessage");
}

}  // namespace
}  // namespace kc
