// The engine's storage backend: its login and logout, and the rule every call follows (ticket
// renewal, the repeat after a time-out, the end of the session when the engine stops), through
// the real client API library and engine against the fake service.
#include "OrvantaStorage.h"

#include <gtest/gtest.h>

#include <thread>

#include "CommandChannel.h"
#include "OrvantaCall.h"
#include "OrvantaTestCloud.h"
#include "QtTestPrinters.h"
#include "StorageError.h"
#include "VentrixEngine.h"
#include "api/testsupport/OtherUsersListener.h"
#include "testsupport/RecordingSessionHooks.h"

namespace kc {
namespace {

using fakecloud::ServerFault;
namespace udm = fakecloud::udm;
using namespace std::chrono_literals;

ServerFault answer(int result) { return {ServerFault::Kind::Result, result}; }

class OrvantaSessionTest : public ::testing::Test {
 protected:
  std::size_t ticketRenewals() { return env.cloud().Account().CountOf("getStorageTicket"); }

  testing::OrvantaTestCloud env;
};

TEST_F(OrvantaSessionTest, LoginStoresTheRootFolderAndLogoutStopsTheEngine) {
  ASSERT_EQ(Storage::login(), std::nullopt);
  EXPECT_EQ(env.server().orvantaRoot_p_no(), env.model().RootFolder());
  EXPECT_TRUE(env.server().storageLoginFlag());
  EXPECT_EQ(g_dll, 1);

  EXPECT_EQ(Storage::logout(), std::nullopt);
  EXPECT_EQ(env.server().orvantaRoot_p_no(), 0u);
  EXPECT_FALSE(env.server().storageLoginFlag());
  EXPECT_EQ(g_dll, 0);
}

TEST_F(OrvantaSessionTest, LoginRenewsAnExpiredTicketOnce) {
  const QString stale = env.server().orvantaTicket();
  env.model().RevokeTicket(stale.toStdString());
  const std::size_t before = ticketRenewals();

  ASSERT_EQ(OrvantaStorage::login(), std::nullopt);
  EXPECT_EQ(ticketRenewals(), before + 1);
  EXPECT_NE(env.server().orvantaTicket(), stale);
  EXPECT_EQ(env.server().orvantaRoot_p_no(), env.model().RootFolder());
}

TEST_F(OrvantaSessionTest, LoginFailsWhenTheTicketStaysExpiredOrCannotBeRenewed) {
  env.model().RevokeTicket(env.server().orvantaTicket().toStdString());
  env.cloud().Account().FailNext("getStorageTicket", fakecloud::AccountFault::Status(7));
  std::optional<Error> error = OrvantaStorage::login();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, StorageDomain::kServer);
  EXPECT_EQ(error->code, 7);
  EXPECT_EQ(env.server().orvantaRoot_p_no(), 0u);

  const std::size_t before = ticketRenewals();
  env.cloud().Udm().FailNext(udm::kNegotiate, answer(-932), 2);
  error = OrvantaStorage::login();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, StorageDomain::kOrvanta);
  EXPECT_EQ(error->code, -932);
  EXPECT_EQ(ticketRenewals(), before + 1);
}

// Another user's program on the engine's command port keeps the engine from listening there; the
// login's error names the port, and nothing reaches that program, not even the login token.
TEST_F(OrvantaSessionTest, LoginWithTheCommandPortHeldByAnotherUserNamesThePort) {
  const std::string unavailable = ventrix_api::testing::OtherUsersListener::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ventrix_api::testing::OtherUsersListener other(kEnginePort);
  ASSERT_EQ(other.Port(), kEnginePort) << "the other user could not listen on the command port";

  const std::optional<Error> error = Storage::login();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, StorageDomain::kOrvanta);
  EXPECT_EQ(error->code, StorageCode::kPortOfAnotherUser);
  EXPECT_TRUE(error->description.contains(u"port 127.0.0.1:30101")) << qPrintable(error->description);
  EXPECT_TRUE(error->description.contains(u"Another program")) << qPrintable(error->description);
  EXPECT_FALSE(env.server().storageLoginFlag());
  EXPECT_EQ(g_dll, 0);
  EXPECT_EQ(other.Finish(), ventrix_api::testing::OtherUsersListener::kNothingReceived);
}

TEST_F(OrvantaSessionTest, LogoutWaitsForTheSyncAndTheBackup) {
  ASSERT_EQ(OrvantaStorage::login(), std::nullopt);
  env.syncAndBackup().syncRunning = true;
  env.syncAndBackup().backupRunning = true;
  std::thread finisher([this] {
    while (env.syncAndBackup().looks < 2) std::this_thread::sleep_for(10ms);
    env.syncAndBackup().syncRunning = false;
    while (env.syncAndBackup().looks < 4) std::this_thread::sleep_for(10ms);
    env.syncAndBackup().backupRunning = false;
  });
  EXPECT_EQ(OrvantaStorage::logout(env.syncAndBackup()), std::nullopt);
  finisher.join();
  EXPECT_FALSE(env.syncAndBackup().backupRunning);
  EXPECT_EQ(g_dll, 0);
}

TEST_F(OrvantaSessionTest, LogoutGoesOnWhenASyncNeverEnds) {
  ASSERT_EQ(OrvantaStorage::login(), std::nullopt);
  OrvantaStorage::setLogoutWaitLimit(300ms);
  env.syncAndBackup().syncRunning = true;
  EXPECT_EQ(OrvantaStorage::logout(env.syncAndBackup()), std::nullopt);
  EXPECT_GT(env.syncAndBackup().looks, 1);
  EXPECT_EQ(env.server().orvantaRoot_p_no(), 0u);
  EXPECT_EQ(g_dll, 0);
}

class OrvantaCallRuleTest : public OrvantaSessionTest {
 protected:
  void SetUp() override { ASSERT_EQ(Storage::login(), std::nullopt); }

  std::shared_ptr<OrvantaStorage> storage = std::dynamic_pointer_cast<OrvantaStorage>(Storage::storage());
};

TEST_F(OrvantaCallRuleTest, AnExpiredTicketIsRenewedOnceAndTheCallSignedAgain) {
  const std::size_t before = ticketRenewals();
  env.cloud().Udm().FailNext(udm::kInsert, answer(-932));
  storage->mkdir("/Docs", {});
  EXPECT_EQ(storage->error(), std::nullopt);
  EXPECT_TRUE(env.model().FindPath(u"/Docs"));
  EXPECT_EQ(ticketRenewals(), before + 1);
  EXPECT_EQ(env.cloud().Udm().CountOf(udm::kInsert), 2u);
}

TEST_F(OrvantaCallRuleTest, AListingPageRenewsTheTicketOfItsOwn) {
  env.model().Insert(env.model().RootFolder(), u"Docs", fakecloud::kFolder);
  env.cloud().Udm().FailNext(udm::kSelect, answer(-932));
  const std::size_t before = ticketRenewals();
  storage->mkdir("/Docs/Sub", {});
  EXPECT_EQ(storage->error(), std::nullopt);
  EXPECT_TRUE(env.model().FindPath(u"/Docs/Sub"));
  EXPECT_EQ(ticketRenewals(), before + 1);

  env.cloud().Udm().FailNext(udm::kBinSelect, answer(-932));
  storage->getTrashList();
  EXPECT_EQ(storage->error(), std::nullopt);
  EXPECT_EQ(ticketRenewals(), before + 2);
}

TEST_F(OrvantaCallRuleTest, AfterATicketRenewalTheLogoutStillEndsTheEnginesSession) {
  env.cloud().Udm().FailNext(udm::kInsert, answer(-932));
  storage->mkdir("/Docs", {});
  ASSERT_EQ(storage->error(), std::nullopt);

  EXPECT_EQ(Storage::logout(), std::nullopt);
  EXPECT_EQ(g_dll, 0);
  EXPECT_EQ(Storage::login(), std::nullopt);
  EXPECT_EQ(env.server().orvantaRoot_p_no(), env.model().RootFolder());
}

TEST_F(OrvantaCallRuleTest, ATicketThatStaysExpiredOrCannotBeRenewedFailsTheCall) {
  const std::size_t before = ticketRenewals();
  env.cloud().Udm().FailNext(udm::kInsert, answer(-932), 2);
  storage->mkdir("/Docs", {});
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->domain, StorageDomain::kOrvanta);
  EXPECT_EQ(storage->error()->code, -932);
  EXPECT_EQ(ticketRenewals(), before + 1);

  env.cloud().Udm().FailNext(udm::kInsert, answer(-932));
  env.cloud().Account().FailNext("getStorageTicket", fakecloud::AccountFault::Status(9));
  storage->mkdir("/Docs", {});
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->domain, StorageDomain::kServer);
  EXPECT_EQ(storage->error()->code, 9);
  EXPECT_FALSE(env.model().FindPath(u"/Docs"));
}

TEST_F(OrvantaCallRuleTest, OtherResultsFailWithTheirCode) {
  env.cloud().Udm().FailNext(udm::kInsert, answer(-931));
  storage->mkdir("/Docs", {});
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->domain, StorageDomain::kOrvanta);
  EXPECT_EQ(storage->error()->code, -931);
  EXPECT_EQ(env.cloud().Udm().CountOf(udm::kInsert), 1u);
}

// The engine answers -916 to a listing page whose folder is still being fetched after its waits
// (9.9 s); here the fake holds back the second page of the folder's fetch.
class OrvantaTimeOutTest : public OrvantaCallRuleTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < 250; ++i)
      env.model().SeedFile(env.model().RootFolder(), QString::asprintf("f%03d", i).toStdU16String(), "x");
    OrvantaCallRuleTest::SetUp();
  }
  void holdBackSecondPage(std::chrono::milliseconds delay) {
    env.cloud().Udm().FailNext(udm::kSelect, ServerFault{ServerFault::Kind::Pass});
    env.cloud().Udm().FailNext(udm::kSelect, ServerFault{ServerFault::Kind::Delay, 0, delay});
  }
};

TEST_F(OrvantaTimeOutTest, APageThatTimesOutIsAskedForOnceMore) {
  holdBackSecondPage(12s);
  const QList<CloudEntry> entries = storage->getList("/");
  EXPECT_EQ(storage->error(), std::nullopt);
  EXPECT_EQ(entries.size(), 250);
}

// The engine's two waits for the held-back page are shortened to a fifth; the page comes later
// still, so both end without it.
TEST_F(OrvantaTimeOutTest, ASecondTimeOutIsAnErrorNotAShortFolder) {
  struct ShortListingWait {
    ShortListingWait() { EngineSetListingWaitStepForTesting(20); }
    ~ShortListingWait() { EngineSetListingWaitStepForTesting(100); }
  } shortListingWait;
  holdBackSecondPage(25s);
  storage->getList("/");
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->domain, StorageDomain::kOrvanta);
  EXPECT_EQ(storage->error()->code, -916);
}

// The engine stops when the metadata server refuses the session refresh, which it sends a minute
// after the login; here the first refresh comes a fifth of a second after it, and is refused.
class OrvantaRefusedRefreshTest : public OrvantaCallRuleTest {
 protected:
  void SetUp() override {
    EngineSetRefreshPeriodForTesting(200);
    env.cloud().Udm().FailNext(udm::kRefresh, answer(-100));
    OrvantaCallRuleTest::SetUp();
  }
  void TearDown() override { EngineSetRefreshPeriodForTesting(60000); }
};

// The call reports the stopped engine once and fails; stopping the work, the login flag and the
// alert are the application's (its handler is tested with the shell).
TEST_F(OrvantaRefusedRefreshTest, WhenTheEngineStopsTheSessionEndIsRaisedAndTheCallFails) {
  ASSERT_TRUE(env.cloud().Udm().WaitForRequests(udm::kRefresh, 1, 90s));
  for (int i = 0; i < 1000 && g_dll != 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(g_dll, 0);
  const auto session = testing::RecordingSessionHooks::install();
  env.server().setLoginFlag(true);
  const std::shared_ptr<Storage> other = Storage::storage();

  storage->mkdir("/Docs", {});
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(*storage->error(), OrvantaCall::error(-955));
  EXPECT_EQ(session->raised(), std::vector<StorageSessionEnd>{StorageSessionEnd::EngineStopped});
  EXPECT_FALSE(other->cancelFlag());
  EXPECT_TRUE(env.server().loginFlag());
  EXPECT_FALSE(env.server().authKey().isEmpty());
  EXPECT_TRUE(env.alerts().shown().empty());
  EXPECT_TRUE(env.exits().empty());
  EXPECT_FALSE(env.model().FindPath(u"/Docs"));
}

}  // namespace
}  // namespace kc
