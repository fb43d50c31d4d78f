// The preferences window's controller on an account of the fake service, through the scripted
// HTTP backend (type 2) and through the engine's storage (type 1): the toolbar by base settings
// and what the pages are told, the general page, the bandwidth limits of each backend and the
// account page with its three buttons.
#include "PreferenceWinController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Bundle.h"
#include "LoginItems.h"
#include "MorvaneStorage.h"
#include "QtTestPrinters.h"
#include "testsupport/PreferenceTestCloud.h"

namespace kc {
namespace {

using testing::PreferenceTestCloud;
using Tags = QList<int>;

// The bandwidth test runs on both types because their lowest limits differ: 64 for kOrvanta and
// 512 for kMorvane.
constexpr int kOrvanta = 1;
constexpr int kMorvane = MorvaneStorage::kStorageType;

// Alerts are compared as title, message and button joined by slashes.
const QString kOfflineAlert = QStringLiteral("errorDialogTitle/offlineErrorMessage/ok");

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Runs one window through a table of base settings, then uses the settings left by the last row to
// check selection and the fallback to the general page.
TEST(PreferenceWinControllerTest, TheToolbarFollowsTheBaseSettingsAndTellsThePages) {
  PreferenceTestCloud rig(kMorvane);
  PreferenceWinController& window = rig.window;
  // The rig has already loaded the window, so each page has been told exactly once and has not yet
  // seen a toolbar rebuild.
  EXPECT_EQ(rig.syncPage.calls, QStringList{"awakeFromNib"});
  EXPECT_EQ(rig.backupPage.calls, QStringList{"awakeFromNib"});

  // The rows cover exact matching. "default_on" is not "enable", so it drops file sync in the
  // second row and backup in the fourth, while "limit_off", "limit_on" and an empty value all keep
  // the bandwidth page because only "disable" removes it.
  const struct {
    const char* fileSync;
    const char* configuration;
    const char* bandLimitation;
    Tags tags;
  } cases[] = {
      {"enable",
       "enable",
       "limit_off",
       {kGeneralTag, kFileSyncTag, kBackupTag, kBandWidthLimitTag, kAccountTag}},
      {"default_on", "enable", "limit_on", {kGeneralTag, kBackupTag, kBandWidthLimitTag, kAccountTag}},
      {"enable", "enable", "disable", {kGeneralTag, kFileSyncTag, kBackupTag, kAccountTag}},
      {"enable", "default_on", "", {kGeneralTag, kFileSyncTag, kBandWidthLimitTag, kAccountTag}},
      {"disable", "disable", "disable", {kGeneralTag, kAccountTag}},
  };
  for (const auto& [fileSync, configuration, bandLimitation, tags] : cases) {
    SCOPED_TRACE(std::string(fileSync) + " " + configuration + " " + bandLimitation);
    rig.setBaseSetting("file_sync", fileSync);
    rig.setBaseSetting("configuration", configuration);
    rig.setBaseSetting("band_limitation", bandLimitation);
    // Both recordings are emptied before the rebuild, so the exact comparisons below also prove
    // that each page is called once per rebuild and not more.
    rig.syncPage.calls.clear();
    rig.backupPage.calls.clear();
    window.updateToolbar();
    EXPECT_EQ(window.display().toolbarTags, tags);
    // Both pages are rebuilt, also when their item is left out.
    EXPECT_EQ(rig.syncPage.calls, QStringList{"updateToolbar"});
    EXPECT_EQ(rig.backupPage.calls, QStringList{"updateToolbar"});
  }

  // Choosing a page tells it; an item that is not shown does nothing; a page a new login leaves
  // out is no longer shown.
  rig.setBaseSetting("file_sync", "enable");
  // The last row left all three settings at "disable". With these two enabled again the toolbar is
  // {0, 1, 2, 4}, still without the bandwidth page.
  rig.setBaseSetting("configuration", "enable");
  window.updateToolbar();
  rig.syncPage.calls.clear();
  rig.backupPage.calls.clear();
  // Backup is chosen first and file sync second, and the calls are compared only after both. A
  // page told of the other's selection would show an extra entry.
  window.toolbarItemAction(kBackupTag);
  EXPECT_EQ(window.display().selectedTag, kBackupTag);
  window.toolbarItemAction(kFileSyncTag);
  EXPECT_EQ(rig.backupPage.calls, QStringList{"pageSelected"});
  EXPECT_EQ(rig.syncPage.calls, QStringList{"pageSelected"});
  window.toolbarItemAction(kBandWidthLimitTag);  // "band_limitation" is "disable" since the last row
  // The refused choice leaves the earlier selection, file sync, in place.
  EXPECT_EQ(window.display().selectedTag, kFileSyncTag);
  rig.setBaseSetting("file_sync", "disable");
  // File sync is the selected page at this point, so removing it from the list is what forces the
  // general page.
  window.updateToolbar();
  EXPECT_EQ(window.display().selectedTag, kGeneralTag);
}

// Checks that each switch reaches its key and that only the monochrome switch calls the status
// item, then loads a second controller to prove that the values were stored and not just
// displayed.
TEST(PreferenceWinControllerTest, TheGeneralPageStoresItsKeysAndRedrawsTheStatusIcon) {
  PreferenceTestCloud rig(kMorvane);
  PreferenceWinController& window = rig.window;
  EXPECT_TRUE(window.display().displayDesktopMessage);  // registered YES
  EXPECT_FALSE(window.display().useMonochromeIcon);
  EXPECT_FALSE(window.display().informationView);

  window.displayDesktopButtonAction(false);
  window.informationViewButtonAction(true);
  // Two switches have been used by now and neither may touch the status item. This must stand
  // before the monochrome action, which records a call.
  EXPECT_TRUE(rig.status->calls().isEmpty());
  window.monochromeMenuBarItemButtonAction(true);
  EXPECT_EQ(rig.status->calls(), QStringList{"updateMenuItem"});

  // A window loaded again reads the stored keys.
  UserDefaults::resetStandardUserDefaults();
  AppDelegate::initialize();
  // Declared before the controller because it keeps references to both pages, and locals are
  // destroyed in reverse order.
  testing::RecordingPreferencePage sync, backup;
  PreferenceWinController reloaded(rig.state, rig.status, sync, backup, "/nonexistent/kestrum-cloud");
  reloaded.awakeFromNib();
  // This key starts out true, as checked at the top, so reading false here shows that the stored
  // value wins over the registered one. The other two start out false and must read true.
  EXPECT_FALSE(reloaded.display().displayDesktopMessage);
  EXPECT_TRUE(reloaded.display().informationView);
  EXPECT_TRUE(reloaded.display().useMonochromeIcon);
}

// The autostart folder lies under the test's own XDG_CONFIG_HOME.
TEST(PreferenceWinControllerTest, LaunchAtLoginRoundTripsThroughTheAutostartFolder) {
  PreferenceTestCloud rig(kMorvane);
  const QString program = QCoreApplication::applicationFilePath();
  // Builds and loads a separate controller for the same program. Its box comes from the login
  // items and not from the state of rig.window, so it shows what was really written.
  const auto loadedWindow = [&] {
    auto window = std::make_unique<PreferenceWinController>(rig.state, rig.status, rig.syncPage,
                                                            rig.backupPage, program);
    window->awakeFromNib();
    return window;
  };
  EXPECT_FALSE(rig.window.display().launchAtLogin);

  rig.window.launchAtLoginButtonAction(true);
  EXPECT_TRUE(ExistsLoginItem(program, LoginItemList::SessionLoginItems));
  const QStringList items = QDir(loginItemsFolder(LoginItemList::SessionLoginItems)).entryList(QDir::Files);
  // An assertion, since the next line takes the first entry. It also shows that switching on once
  // writes a single file.
  ASSERT_EQ(items.size(), 1);
  QFile item(loginItemsFolder(LoginItemList::SessionLoginItems) + '/' + items[0]);
  ASSERT_TRUE(item.open(QIODevice::ReadOnly));
  EXPECT_TRUE(item.readAll().contains("--autostart"));
  EXPECT_TRUE(loadedWindow()->display().launchAtLogin);

  rig.window.launchAtLoginButtonAction(false);
  EXPECT_FALSE(ExistsLoginItem(program, LoginItemList::SessionLoginItems));
  EXPECT_FALSE(loadedWindow()->display().launchAtLogin);

  // A folder that cannot be written: the failure is logged and the box keeps the user's state.
  QDir(loginItemsFolder(LoginItemList::SessionLoginItems)).removeRecursively();
  // A plain file takes the folder's place, so no item can be created under that path. The folder
  // has to be removed first, or the file could not be opened for writing.
  QFile blocker(loginItemsFolder(LoginItemList::SessionLoginItems));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  rig.window.launchAtLoginButtonAction(true);
  EXPECT_TRUE(rig.log().contains("Failed:AddLoginItem[err=-1]"));
  EXPECT_TRUE(rig.window.display().launchAtLogin);
  // The two windows differ on purpose: the one that was clicked keeps the user's choice, while a
  // newly loaded one finds no item and shows the box off.
  EXPECT_FALSE(loadedWindow()->display().launchAtLogin);
}

// Each backend's floors: a refused value shows its message and puts the stored value back; an
// accepted one is stored as typed, letters after the number included.
TEST(PreferenceWinControllerTest, TheBandwidthLimitsOfEachBackend) {
  // Only the leading integer is compared with the lowest limit, but the whole text is stored.
  // "100abc" counts as 100, passes 64 and is kept with its letters; " 70" keeps its blank; "abc"
  // has no leading integer and is refused. kMorvane has no download rows because it limits uploads
  // only.
  const struct {
    int storageType;
    bool download;
    const char* typed;
    const char* stored;  // nullptr: refused
    const char* message;
  } cases[] = {
      {kOrvanta, true, "63", nullptr, "orvantaBandLimitInputErrorMessage"},
      {kOrvanta, true, "64", "64", ""},
      {kOrvanta, true, "100abc", "100abc", ""},
      {kOrvanta, true, "abc", nullptr, "orvantaBandLimitInputErrorMessage"},
      {kOrvanta, false, "63", nullptr, "orvantaBandLimitInputErrorMessage"},
      {kOrvanta, false, " 70", " 70", ""},
      {kMorvane, false, "511", nullptr, "morvaneBandLimitInputErrorMessage"},
      {kMorvane, false, "512", "512", ""},
  };
  for (const int storageType : {kOrvanta, kMorvane}) {
    SCOPED_TRACE(storageType);
    // A new rig for each storage type, so that values and switches stored on the first do not
    // carry over to the second.
    PreferenceTestCloud rig(storageType);
    PreferenceWinController& window = rig.window;
    window.updateToolbar();
    // Before anything is typed, the upload field shows the backend's lowest limit.
    const QString floor = storageType == kOrvanta ? "64" : "512";
    EXPECT_EQ(window.display().upload.value, floor);
    const QString label =
        localized(storageType == kOrvanta ? "orvantaBandLimitDefaultText" : "morvaneBandLimitDefaultText");
    EXPECT_EQ(window.display().upload.label, label);
    EXPECT_EQ(window.display().download.label, label);

    for (const auto& c : cases) {
      if (c.storageType != storageType) continue;
      SCOPED_TRACE(std::string(c.download ? "download " : "upload ") + c.typed);
      const QString key = c.download ? "downloadBandLimitValue" : "uploadBandLimitValue";
      // Read anew for each row because the rows of one backend build on each other. When "abc" is
      // refused, the value that must come back is "100abc" from the row before, not the initial
      // one.
      const QString before = defaults().stringForKey(key);
      if (c.download)
        window.downloadLimitTextFieldAction(c.typed);
      else
        window.uploadLimitTextFieldAction(c.typed);
      const BandLimitControls& controls = c.download ? window.display().download : window.display().upload;
      if (c.stored) {
        // An accepted value must raise no alert, which also shows that the alert of an earlier
        // refused row has been taken by its own check.
        EXPECT_TRUE(rig.newAlerts().isEmpty());
        EXPECT_EQ(defaults().stringForKey(key), c.stored);
        EXPECT_EQ(controls.value, c.stored);
      } else {
        EXPECT_EQ(rig.newAlerts(), QStringList{QString("errorDialogTitle/%1/ok").arg(c.message)});
        EXPECT_EQ(defaults().stringForKey(key), before);
        EXPECT_EQ(controls.value, before);
      }
    }

    // The radio pairs store their switches; on the scripted backend the download controls stay
    // off and show no limit whatever the key holds.
    window.uploadLimitAction(BandLimitControls::kLimitTag);
    EXPECT_TRUE(defaults().boolForKey("uploadBandLimit"));
    window.uploadLimitAction(BandLimitControls::kNoLimitTag);
    EXPECT_FALSE(defaults().boolForKey("uploadBandLimit"));
    // The action stores the switch on both backends, also on kMorvane, where the view would have
    // the radio pair disabled.
    window.downloadLimitAction(BandLimitControls::kLimitTag);
    EXPECT_TRUE(defaults().boolForKey("downloadBandLimit"));
    // The rebuild works out the controls again from the stored keys. The YES just stored gives tag
    // 2 on kOrvanta, but tag 1 with the controls off on kMorvane.
    window.updateToolbar();
    EXPECT_EQ(window.display().download.enabled, storageType == kOrvanta);
    EXPECT_EQ(window.display().download.selectedTag,
              storageType == kOrvanta ? BandLimitControls::kLimitTag : BandLimitControls::kNoLimitTag);
    EXPECT_TRUE(defaults().boolForKey("downloadBandLimit")) << "the stored key is left alone";
    EXPECT_TRUE(window.display().upload.enabled);
  }
}

TEST(PreferenceWinControllerTest, TheAccountPageShowsServersValuesOnceChosenOfflineToo) {
  PreferenceTestCloud rig(kMorvane);
  PreferenceWinController& window = rig.window;
  // The general page is selected, so this rebuild leaves the account fields at their dashes.
  // Choosing the general page below does not fill them either.
  window.updateToolbar();
  EXPECT_EQ(window.display().account, "--");
  EXPECT_EQ(window.display().deviceName, "--");
  EXPECT_EQ(window.display().cloudPlan, "--");
  window.toolbarItemAction(kGeneralTag);
  EXPECT_EQ(window.display().account, "--");

  // The page is filled from what Server holds and passes no online guard, so going offline must
  // neither blank the fields nor raise an alert.
  rig.state->onlineFlag = false;
  window.toolbarItemAction(kAccountTag);
  EXPECT_EQ(window.display().account, testing::ShellTestCloud::kLoginID);
  EXPECT_EQ(window.display().deviceName, Server::sharedInstance().deviceName());
  // Keeps the comparison above from passing merely because both names are empty.
  EXPECT_FALSE(window.display().deviceName.isEmpty());
  EXPECT_EQ(window.display().cloudPlan, "Kestrum Cloud 50GB");
  EXPECT_TRUE(rig.newAlerts().isEmpty());

  // Refilled at each choice.
  rig.cloud().updateProfile(
      [](fakecloud::AccountProfile& profile) { profile.cloudPlanName = "Kestrum Cloud 1TB"; });
  // Changing the profile in the fake service does not change Server's copy. This call fetches it,
  // and the empty result means that it succeeded.
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  window.toolbarItemAction(kAccountTag);
  EXPECT_EQ(window.display().cloudPlan, "Kestrum Cloud 1TB");

  // A new login while the page is shown: the rebuild shows the account now logged in.
  rig.cloud().updateProfile(
      [](fakecloud::AccountProfile& profile) { profile.cloudPlanName = "Kestrum Cloud 2TB"; });
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  // The account page is still the selected one, so the rebuild alone must refill it, without
  // another toolbar action.
  window.updateToolbar();
  EXPECT_EQ(window.display().cloudPlan, "Kestrum Cloud 2TB");
}

// Takes each button through three states in turn: offline, online, and online with a failing
// login. The log totals at the end cover all three buttons.
TEST(PreferenceWinControllerTest, TheAccountButtonsOpenTheirPagesOfTheAccountSite) {
  PreferenceTestCloud rig(kMorvane);
  PreferenceWinController& window = rig.window;
  const struct {
    void (PreferenceWinController::*action)();
    const char* viewID;
  } buttons[] = {
      {&PreferenceWinController::changePasswordButtonAction, "US0280"},
      {&PreferenceWinController::trashButtonAction, "US0310"},
      {&PreferenceWinController::extFilterButtonAction, "US0320"},
  };
  // A reference to the live list, so it shows each page opened later and is empty again after the
  // clear in the loop.
  const std::vector<QUrl>& opened = rig.cloud().serverHooks().opened;
  for (const auto& [action, viewID] : buttons) {
    SCOPED_TRACE(viewID);
    rig.state->onlineFlag = false;
    (window.*action)();
    rig.settle();
    EXPECT_EQ(rig.newAlerts(), QStringList{kOfflineAlert});
    EXPECT_TRUE(opened.empty());

    rig.state->onlineFlag = true;
    (window.*action)();
    rig.settle();
    EXPECT_TRUE(rig.newAlerts().isEmpty());
    // Exactly one page per click, asserted because the first entry is read next. What is opened is
    // a local file holding a form, and the view ID is found in one of its fields.
    ASSERT_EQ(opened.size(), 1u);
    QFile form(opened[0].toLocalFile());
    ASSERT_TRUE(form.open(QIODevice::ReadOnly));
    EXPECT_TRUE(form.readAll().contains(QString(R"(name="ussite_viewid" value="%1")").arg(viewID).toUtf8()));
    // Emptied so that the failing click below can be shown to open nothing.
    rig.cloud().serverHooks().opened.clear();

    // The next login request is answered with status 500, so the redirect fails although the
    // program is online, and the user sees the site's own message instead of the offline one.
    rig.cloud().account().FailNext("login", fakecloud::AccountFault::Status(500));
    (window.*action)();
    rig.settle();
    EXPECT_EQ(rig.newAlerts(), QStringList{"errorDialogTitle/userSiteFailMessage/ok"});
    EXPECT_TRUE(opened.empty());
  }
  // Three buttons, each clicked once while offline, give three lines. The redirect failures below
  // count the same way, one for each button, with the 500 in the text.
  EXPECT_EQ(rig.log().lines().filter("[M-99998]offline").size(), 3);
  EXPECT_EQ(rig.log()
                .lines()
                .filter("[M-00070]Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err=500]")
                .size(),
            3);
}

}  // namespace
}  // namespace kc
