// The daily tick against the fake service: the contract from the second tick on, the end of the
// process for an account that is no longer active, the pending message, and the trash expiry.
#include "DailyCheck.h"

#include <gtest/gtest.h>

#include <ctime>

#include "QtTestPrinters.h"
#include "testsupport/TimerRig.h"

namespace kc {
namespace {

using fakecloud::AccountFault;
using testing::TimerRig;

TEST(DailyCheckTest, TheFirstTickSkipsTheContractAndLaterTicksCheckIt) {
  TimerRig rig;
  // Set by hand to stand for start-up; the next test relies on the rig leaving it false, since its
  // very first tick must check the contract.
  rig.state->firstContractCheck = true;

  rig.timers->dailyCheck().run();
  EXPECT_EQ(rig.requests("getContractInfo"), 0u);
  EXPECT_FALSE(rig.state->firstContractCheck);
  rig.timers->dailyCheck().run();

  // Two ticks give two logins and two polls but one contract query, so the first tick skips the
  // contract and nothing else.
  EXPECT_EQ(rig.requests("getContractInfo"), 1u);
  EXPECT_EQ(rig.requests("login"), 2u);
  EXPECT_EQ(rig.requests("pollingMessage"), 2u);
  EXPECT_TRUE(rig.exits().empty());
}

// The alert comes on the main thread after the logout; for a changed status the sync and the
// storage are stopped and the login flag cleared on the tick's own thread, before anything else.
TEST(DailyCheckTest, AnAccountNoLongerActiveEndsTheProcessAfterItsAlert) {
  // The refused contract keeps the active status 1, so that row ends the process through the
  // failed query alone.
  const struct {
    const char* name;
    int accountStatus;
    bool contractRefused;
    const char* alert;
  } cases[] = {
      {"stopped", 2, false, "confirmDialogTitle/accountStopMessage2/ok"},
      {"closed", 3, false, "errorDialogTitle/accountCloseMessage2/ok"},
      {"another status", 9, false, "errorDialogTitle/fatalErrorMessage/ok"},
      {"contract refused", 1, true, "errorDialogTitle/getContractInfoFailMessage/ok"},
  };
  for (const auto& [name, accountStatus, contractRefused, alert] : cases) {
    SCOPED_TRACE(name);
    TimerRig rig;
    rig.rig.cloud.updateProfile(
        [&](fakecloud::AccountProfile& profile) { profile.accountStatus = accountStatus; });
    if (contractRefused) rig.web().FailNext("getContractInfo", AccountFault::Status(500));

    rig.timers->dailyCheck().run();
    // A refused contract returns before the cancel and before the flag is cleared, so the flag is
    // still set exactly in that row.
    EXPECT_EQ(rig.logged("begin cancel"), !contractRefused);
    EXPECT_EQ(Server::sharedInstance().loginFlag(), contractRefused);
    // The alert is only queued at this point; it appears once the test drains the main queue.
    EXPECT_TRUE(rig.alerts().isEmpty());
    rig.drain();

    EXPECT_EQ(rig.alerts(), QStringList{alert});
    EXPECT_EQ(rig.exits(), std::vector<int>{-1});
    // Exactly one logout is expected, whether the tick's thread or the posted block made it.
    EXPECT_EQ(rig.requests("logout"), 1u);
    // The tick ended at the contract, before the message poll.
    EXPECT_EQ(rig.requests("pollingMessage"), 0u);
    EXPECT_EQ(rig.logged("Invalid account status"), accountStatus == 9);
  }
}

TEST(DailyCheckTest, APendingMessageIsShownOnTheMainThreadOnlyWhenItCountsOne) {
  // Each row after the first changes one condition of the first, so a missing message has a single
  // cause.
  const struct {
    const char* name;
    int messageCount;
    const char* notice;
    bool displayDesktopMessage;
    bool queryFails;
    bool shown;
  } cases[] = {
      {"one message", 1, "enable", true, false, true},
      {"none", 0, "enable", true, false, false},
      {"notices off", 1, "disable", true, false, false},
      {"the user turned them off", 1, "enable", false, false, false},
      {"query failed", 1, "enable", true, true, false},
  };
  for (const auto& [name, messageCount, notice, displayDesktopMessage, queryFails, shown] : cases) {
    SCOPED_TRACE(name);
    TimerRig rig;
    // Written only to turn the preference off; the other rows need the value the rig leaves to
    // count as on.
    if (!displayDesktopMessage) UserDefaults::standardUserDefaults().setBool(false, "displayDesktopMessage");
    rig.rig.cloud.updateProfile([&](fakecloud::AccountProfile& profile) {
      profile.messageCount = messageCount;
      profile.sentence = "<p>Maintenance on Sunday</p>";
      profile.unreadMsgCount = 3;
      for (auto& [id, status] : profile.baseSettings)
        if (id == "notice") status = notice;
    });
    // The tick reads the base settings the server object already holds, so the changed "notice"
    // must be fetched before it runs.
    ASSERT_EQ(Server::sharedInstance().getBaseSettingInfo(), std::nullopt);
    if (queryFails) rig.web().FailNext("pollingMessage", AccountFault::Status(500));

    rig.timers->dailyCheck().run();
    // The tick has polled by now, but showing the message waits for the main queue.
    EXPECT_TRUE(rig.messages->shown.isEmpty());
    rig.drain();

    ASSERT_EQ(rig.messages->shown.size(), shown ? 1 : 0);
    if (shown) {
      EXPECT_EQ(rig.messages->shown[0].value("sentence").toString(), "<p>Maintenance on Sunday</p>");
      EXPECT_EQ(rig.messages->shown[0].value("unreadMsgCount").toVariant().toInt(), 3);
    }
    // Only the two switches prevent the request. It is still made when the count is 0 and when it
    // is set to fail.
    EXPECT_EQ(rig.requests("pollingMessage"),
              std::string(notice) == "enable" && displayDesktopMessage ? 1u : 0u);
    EXPECT_EQ(rig.logged("Failed:Server::pollingMessage[err=500]"), queryFails);
    EXPECT_TRUE(rig.logged("[trashBoxMaxDay="));  // the tick goes on after the messages
  }
}

TEST(DailyCheckTest, TrashItemsOlderThanTheAccountKeepsThemAreDeletedForGood) {
  // With items 2 and 10 days old, a limit of 5 removes only the older one and a limit of 1 removes
  // both, while 0 and -1 switch the expiry off.
  const struct {
    int trashBoxMaxDay;
    QStringList left;
  } cases[] = {
      {-1, {"deleted 10 days ago", "deleted 2 days ago"}},
      {0, {"deleted 10 days ago", "deleted 2 days ago"}},
      {5, {"deleted 2 days ago"}},
      {1, {}},
  };
  for (const auto& [trashBoxMaxDay, left] : cases) {
    SCOPED_TRACE(trashBoxMaxDay);
    TimerRig rig;
    rig.rig.cloud.updateProfile(
        [&](fakecloud::AccountProfile& profile) { profile.trashBoxMaxDay = trashBoxMaxDay; });
    fakecloud::AccountModel& model = rig.rig.cloud.model();
    const uint64_t folder = model.MakePath(u"/Sync").entry.fileNo;
    for (const int days : {2, 10}) {
      const std::u16string name = QString("deleted %1 days ago").arg(days).toStdU16String();
      // The model's clock is set back before the move to the bin, so that the item counts as
      // deleted then: 10 days is 864,000 seconds ago.
      model.SetNow(uint32_t(std::time(nullptr) - days * 86'400));
      model.MoveToBin(model.SeedFile(folder, name, "x").fileNo, u"/Sync/" + name);
    }
    model.SetNow(0);

    rig.timers->dailyCheck().run();

    QStringList names;
    for (const fakecloud::BinEntry& entry : model.Bin())
      names.append(QString::fromStdU16String(entry.entry.name));
    // Sorted as text, "10" comes before "2", which is the order the expected lists are written in.
    names.sort();
    EXPECT_EQ(names, left);
  }
}

}  // namespace
}  // namespace kc
