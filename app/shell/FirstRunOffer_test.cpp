// The first-run offer at the end of the set-up, against the fake service through the scripted
// HTTP backend: which devices' backups lead to which dialog, what OK and cancel leave behind.
#include "FirstRunOffer.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "testsupport/LoginRig.h"

namespace kc {
namespace {

using fakecloud::AccountFault;
using fakecloud::DeviceEntry;
using testing::LoginRig;
using testing::ShellTestCloud;

constexpr int kMorvane = 2;
const std::string kThisMac = "DVTHISMAC";

// An account whose devices are listed and whose device folders hold a backup where asked.
void prepare(LoginRig& rig, const std::vector<std::pair<DeviceEntry, bool>>& devices) {
  rig.storeCredentials();
  // The offer tells this computer from the others by this identifier, so it has to equal the one
  // listed in the profile below.
  ShellTestCloud::storeSecret("deviceID", QString::fromStdString(kThisMac));
  rig.cloud.updateProfile([&](fakecloud::AccountProfile& profile) {
    // This computer is listed in every case, even one that does not name it; the loop skips it so
    // that it is not listed twice.
    profile.devices = {{kThisMac, "This computer", "m"}};
    for (const auto& [device, hasBackup] : devices)
      if (device.deviceId != kThisMac) profile.devices.push_back(device);
  });
  // One item folder is enough to make a device's restore listing non-empty. A device marked false
  // gets no folder, so it counts as having no backups.
  for (const auto& [device, hasBackup] : devices)
    if (hasBackup)
      rig.cloud.model().MakePath(u"/Settings/" + QString::fromStdString(device.deviceId).toStdU16String() +
                                 u"/restore/20240401093000_a");
}

TEST(FirstRunOfferTest, TheBackupsFoundChooseTheDialog) {
  const DeviceEntry thisMac{kThisMac, "This computer", "m"}, otherMac{"DVOTHERMAC", "Other", "m"},
      windows{"DVWIN", "PC", "w"}, android{"DVPHONE", "Phone", "a"}, unnamed{"../DVWIN", "Odd", "w"};
  // The first case adds a Windows backup, which must not bring up the guide beside a Mac's. The
  // fourth lists another Mac without a backup, which must not bring up the restore question.
  const struct {
    const char* what;
    std::vector<std::pair<DeviceEntry, bool>> devices;
    int restoreAnswer;  // -1: the offer must not show
    bool guide;
  } cases[] = {
      {"this computer, OK", {{thisMac, true}, {windows, true}}, 1, false},
      {"this computer, cancel", {{thisMac, true}}, 0, false},
      {"another computer", {{thisMac, false}, {otherMac, true}}, 1, false},
      {"only other kinds", {{windows, true}, {android, true}, {otherMac, false}}, -1, true},
      {"none", {{windows, false}, {unnamed, false}}, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a rig of its own: a "firstRestoreFlag" left set by the case before would
    // suppress the offer.
    LoginRig rig(kMorvane);
    prepare(rig, c.devices);
    // The answers are scripted before the login, because the dialogs run inside loginWithAuto()
    // and no later line could press their buttons.
    if (c.restoreAnswer == 1) rig.restoreSession.then([&] { rig.restoreOffer.okButtonAction(); });
    if (c.restoreAnswer == 0) rig.restoreSession.then([&] { rig.restoreOffer.cancelButtonAction(); });
    if (c.guide) rig.importSession.then([&] { rig.importGuide.okButtonAction(); });
    // Taken one second early, so that a stored date without its fraction of a second still passes.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    ASSERT_TRUE(rig.setup.loginWithAuto(true));
    EXPECT_EQ(rig.restoreSession.runs(), c.restoreAnswer >= 0 ? 1 : 0);
    EXPECT_EQ(rig.importSession.runs(), c.guide ? 1 : 0);
    const QDateTime lastBackup = UserDefaults::standardUserDefaults().dateForKey("lastBackupDate");
    // Only OK starts the backup clock; after a cancel, the guide or no dialog the date stays
    // unset.
    EXPECT_EQ(lastBackup.isValid(), c.restoreAnswer == 1);
    if (lastBackup.isValid()) {
      EXPECT_GE(lastBackup, before);
    }
    // The restore window comes up only after the login has returned.
    EXPECT_EQ(rig.features->calls.count("showRestoreWindow"), 0);
    // Runs the call that the offer queued on the main queue, which is what asks for the restore
    // window.
    rig.cloud.mainQueue().drain();
    EXPECT_EQ(rig.features->calls.count("showRestoreWindow"), c.restoreAnswer == 1 ? 1 : 0);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("firstRestoreFlag"));
    // The identifier "../DVWIN" must be dropped before a path is built from it, so no request may
    // carry "..".
    for (const fakecloud::MorvaneRequest& request : rig.cloud.cloud().Morvane().Requests())
      for (const auto& [name, value] : request.params)
        EXPECT_EQ(value.find(".."), std::string::npos) << value;
  }
}

TEST(FirstRunOfferTest, NoOfferWhenTheSettingIsOffOrTheFirstRunIsOver) {
  // Each pass sets up just one of the two conditions, so each has to be enough by itself.
  for (const bool configurationOff : {true, false}) {
    SCOPED_TRACE(configurationOff ? "configuration disabled" : "flag set");
    LoginRig rig(kMorvane);
    // This computer has a backup, so the question would come up if neither condition held.
    prepare(rig, {{{kThisMac, "This computer", "m"}, true}});
    if (configurationOff)
      rig.cloud.updateProfile([](auto& p) { p.baseSettings.push_back({"configuration", "disable"}); });
    else
      UserDefaults::standardUserDefaults().setBool(true, "firstRestoreFlag");

    ASSERT_TRUE(rig.setup.loginWithAuto(true));
    EXPECT_EQ(rig.restoreSession.runs(), 0);
    // The device list is not even requested, so the check comes before the offer's first call to
    // the server.
    EXPECT_EQ(rig.cloud.account().CountOf("getAllDeviceInfo"), 0u);
    // With the configuration disabled the flag stays unset, so the offer is not used up; in the
    // other pass it keeps the value set above.
    EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey("firstRestoreFlag"), !configurationOff);
  }
}

TEST(FirstRunOfferTest, ARefusedDeviceListEndsTheProcessWithoutLoggingOut) {
  LoginRig rig(kMorvane);
  prepare(rig, {});
  // The status given here is the number expected in the log line below.
  rig.cloud.account().FailNext("getAllDeviceInfo", AccountFault::Status(9));

  EXPECT_FALSE(rig.setup.loginWithAuto(true));
  EXPECT_TRUE(rig.cloud.log().contains("[M-00070]Failed:Server::getAllDeviceInfo:[err=9]"));
  ASSERT_EQ(rig.cloud.alerts().shown().size(), 1u);
  EXPECT_EQ(rig.cloud.alerts().shown()[0].titleKey, "errorDialogTitle");
  EXPECT_EQ(rig.cloud.alerts().shown()[0].messageKey, "userSiteFailMessage");
  // The exit is recorded here instead of ending the test, so what follows it can be checked.
  EXPECT_EQ(rig.cloud.exits(), std::vector<int>{-1});
  // No account call may follow the refused one, a logout included.
  EXPECT_TRUE(rig.cloud.callsAfter("getAllDeviceInfo").empty());
  EXPECT_FALSE(Server::sharedInstance().loginFlag());
  // The flag stays unset, so a later login can still make the offer.
  EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("firstRestoreFlag"));
}

}  // namespace
}  // namespace kc
