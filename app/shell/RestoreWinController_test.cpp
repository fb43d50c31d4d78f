// The restore window's controller against the fake service through the scripted HTTP backend,
// over backups that the real backup manager made for other devices of the account: the menu
// action, the device list, a device's backups and import folders, a backup's route, the groups
// and the request handed to the run.
#include "RestoreWinController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <functional>

#include "Bundle.h"
#include "DateText.h"
#include "DelegateState.h"
#include "QtTestPrinters.h"
#include "StringUtil.h"
#include "core/KCSettingType.h"
#include "testsupport/RestoreTestCloud.h"
#include "testsupport/SettingServicesInScope.h"

namespace kc {
namespace {

using testing::RestoreTestCloud;

const QString kStudioMac = QStringLiteral("DVSTUDIOMAC01");
const QString kLabMac = QStringLiteral("DVLABMAC00001");
const QString kOfficePC = QStringLiteral("DVOFFICEPC01");

const QString kOfflineAlert = QStringLiteral("errorDialogTitle/offlineErrorMessage/ok");
const QString kLoadAlert = QStringLiteral("errorDialogTitle/downloadRestoreDataErrorMessage/ok");

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }
// The pop-up title of a backup run folder's name.
QString backupTitle(const QString& name) {
  const QStringList fields = name.split(u'_');
  return Util::humanReadable(Date::dateYYYYMMDDHHMMSS(fields[0])) + " - " + Util::kindName(fields[1]);
}

class RestoreWinControllerTest : public ::testing::Test {
 protected:
  RestoreWinControllerTest() {
    state_->onlineFlag = true;
    window_.setRunActions({[this](const RestoreRequest& request) { restores_.append(request); },
                           [this](const RestoreRequest& request) { downloads_.append(request); }});
  }

  // Shows the window and chooses the device's row.
  void choose(const QString& deviceID) {
    if (!window_.view().visible) window_.showWindow();
    for (int row = 0; row < window_.deviceList().size(); ++row)
      if (window_.deviceList()[row].deviceID == deviceID) return window_.tableViewSelectionDidChange(row);
    FAIL() << deviceID.toStdString() << " is not listed";
  }
  QStringList routeKeys() const { return window_.routeDict().keys(); }
  QStringList temporaryFolder() const {
    return QDir(Util::temporaryDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }
  // The alerts shown since the last look.
  QStringList newAlerts() {
    const QStringList all = rig_.alertKeys();
    const QStringList fresh = all.mid(alertsSeen_);
    alertsSeen_ = int(all.size());
    return fresh;
  }
  int deviceQueries() {
    const std::vector<std::string> calls = rig_.shell().calls();
    return int(std::count(calls.begin(), calls.end(), "getAllDeviceInfo"));
  }

  RestoreTestCloud rig_;
  const std::shared_ptr<DelegateState> state_ = std::make_shared<DelegateState>();
  RestoreWinController window_{state_};
  QList<RestoreRequest> restores_, downloads_;
  int alertsSeen_ = 0;
};

TEST_F(RestoreWinControllerTest, TheMenuActionOpensTheWindowAndLooksForAMacBackup) {
  state_->onlineFlag = false;
  window_.restoreBackupMenuAction();
  EXPECT_EQ(newAlerts(), QStringList{kOfflineAlert});
  EXPECT_TRUE(rig_.log().contains("[M-99998]offline"));
  EXPECT_FALSE(window_.view().visible);

  state_->onlineFlag = true;
  newAlerts();
  rig_.refuseDeviceQuery(9);
  window_.restoreBackupMenuAction();
  EXPECT_EQ(newAlerts(), QStringList{"errorDialogTitle/userSiteFailMessage/ok"});
  EXPECT_TRUE(rig_.log().contains("[M-00070]Failed:Server::getAllDeviceInfo:[err=9]"));
  EXPECT_FALSE(window_.view().visible);

  // Backups only of a Windows computer: the window waits with its table off.
  rig_.addDevice(kOfficePC, "Office PC", "w");
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  rig_.makeBackup(kOfficePC, {KCSettingTypeAddressbook}, {}, false);
  newAlerts();
  window_.restoreBackupMenuAction();
  EXPECT_TRUE(window_.view().visible);
  EXPECT_FALSE(window_.display().tableEnabled);
  rig_.settle();
  EXPECT_EQ(newAlerts(), QStringList{"confirmDialogTitle/noBackupMessageText/ok"});
  EXPECT_FALSE(window_.display().tableEnabled);

  // A Mac's backup turns the table on.
  rig_.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark}, {}, false);
  newAlerts();
  const quint64 raised = window_.view().raiseCount;
  window_.restoreBackupMenuAction();
  EXPECT_EQ(window_.view().raiseCount, raised + 1);
  EXPECT_FALSE(window_.display().tableEnabled);
  rig_.settle();
  EXPECT_TRUE(window_.display().tableEnabled);
  EXPECT_TRUE(newAlerts().isEmpty());
}

TEST_F(RestoreWinControllerTest, TheDeviceListHoldsTheMacsAndIsFetchedOncePerOpening) {
  rig_.addDevice(kOfficePC, "Office PC", "w");
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  rig_.addDevice("DVPHONE", "Phone", "a");
  rig_.addDevice("../DVEVIL", "Odd Mac", "m");
  rig_.addDevice(kLabMac, "Lab Mac", "m");

  const int before = deviceQueries();
  window_.showWindow();  // the first-run offer's way in: the table stays on
  EXPECT_TRUE(window_.display().tableEnabled);
  EXPECT_EQ(window_.display().devices,
            (QList<RestoreDeviceRow>{{RestoreTestCloud::kThisMacName, "icon_68_32"},
                                     {"Studio Mac", "icon_68_32"},
                                     {"Lab Mac", "icon_68_32"}}));
  EXPECT_EQ(window_.deviceList()[1], (RestoreDevice{kStudioMac, "Studio Mac", "m"}));
  EXPECT_TRUE(rig_.log().contains("skipped device:../DVEVIL"));
  EXPECT_EQ(window_.display().tab, "init");
  EXPECT_FALSE(window_.reloadFlag());

  window_.showWindow();
  EXPECT_EQ(deviceQueries(), before + 1);

  // A refused query after a close keeps the old list and waits for the next close.
  window_.cancelButtonAction();
  EXPECT_FALSE(window_.view().visible);
  EXPECT_TRUE(window_.reloadFlag());
  rig_.refuseDeviceQuery(9);
  window_.showWindow();
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(rig_.log().contains("[M-20010]Failed:Server::getAllDeviceInfo:[err=9]"));
  EXPECT_EQ(window_.deviceList().size(), 3);
  EXPECT_FALSE(window_.reloadFlag());
  window_.showWindow();
  EXPECT_EQ(deviceQueries(), before + 2);
}

TEST_F(RestoreWinControllerTest, ADeviceWithoutFoldersGetsThemAndOffersNothing) {
  rig_.addDevice(kLabMac, "Lab Mac", "m");
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  rig_.putFolder("/Settings/" + kStudioMac + "/restore");
  ASSERT_TRUE(rig_.cloudNames("/Settings/" + kLabMac).isEmpty());

  choose(kLabMac);
  const RestoreWinDisplay& display = window_.display();
  EXPECT_EQ(display.tab, "restore");
  EXPECT_EQ(rig_.cloudNames("/Settings/" + kLabMac), QStringList({"import/", "restore/"}));
  EXPECT_EQ(rig_.cloudNames("/Settings/" + kLabMac + "/import"), QStringList({"itunes/", "mail/"}));
  EXPECT_TRUE(display.popupItems.isEmpty());
  EXPECT_FALSE(display.popupEnabled);
  EXPECT_EQ(display.mail.title, localized("restoreMailFormatText2"));
  EXPECT_EQ(display.iTunes.title, localized("restoreiTunesFormatText2"));
  for (const RestoreGroup group : {RestoreGroup::basic, RestoreGroup::browser, RestoreGroup::network,
                                   RestoreGroup::addressbook, RestoreGroup::mail, RestoreGroup::iTunes})
    EXPECT_FALSE(display.checkBox(group).enabled);
  EXPECT_FALSE(display.restoreEnabled);
  EXPECT_TRUE(newAlerts().isEmpty());

  window_.tableViewSelectionDidChange(-1);
  EXPECT_EQ(display.tab, "init");

  // A folder that cannot be made or listed stops the reading: the later ones stay unread.
  rig_.failDownloadsUnder("/Settings/" + kStudioMac + "/import/mail");
  choose(kStudioMac);
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(rig_.log().contains("[M-20010]Failed:Storage::getList["));
  EXPECT_EQ(rig_.cloudNames("/Settings/" + kStudioMac), QStringList({"import/", "restore/"}));
  EXPECT_TRUE(rig_.cloudNames("/Settings/" + kStudioMac + "/import").isEmpty());
  EXPECT_EQ(display.tab, "restore");
  EXPECT_FALSE(display.mail.enabled || display.iTunes.enabled);
}

// Two backups a second apart, newest first whatever their kinds, the newest chosen; the mail
// folder's newest entry titles the mail box; entries without a stamp or a kind are left out.
TEST_F(RestoreWinControllerTest, TheBackupsNewestFirstAndTheGroupsTheyOffer) {
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  const QString older = rig_.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark, KCSettingTypeAddressbook},
                                        {KCSettingTypeBrowser}, true);
  const QString newer = rig_.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark}, {}, false);
  const QString restore = "/Settings/" + kStudioMac + "/restore/";
  rig_.putFolder(restore + "junk");
  rig_.putFolder(restore + "20240301120000");
  const QString mail = "/Settings/" + kStudioMac + "/import/mail/";
  rig_.putFolder(mail + "20240101000000_m_1100_Mail_16.0");
  rig_.putFolder(mail + "20240102000000_a_1100_Mail_16.0");

  choose(kStudioMac);
  const RestoreWinDisplay& display = window_.display();
  EXPECT_EQ(display.popupItems, QStringList({backupTitle(nameOf(newer)), backupTitle(nameOf(older))}));
  EXPECT_TRUE(display.popupItems[0].endsWith(" - 手動") && display.popupItems[1].endsWith(" - 自動"));
  EXPECT_EQ(display.popupIndex, 0);
  EXPECT_TRUE(display.popupEnabled);
  EXPECT_TRUE(rig_.log().contains("skipped backup entry:" + restore + "junk"));
  EXPECT_TRUE(rig_.log().contains("skipped backup entry:" + restore + "20240301120000"));

  // The newest backup's route: bookmarks only.
  EXPECT_EQ(routeKeys(), QStringList{"browser_bookmark"});
  EXPECT_EQ(window_.pathList("browser_bookmark")->size(), 1);
  EXPECT_EQ(window_.pathList("desktop"), std::nullopt);
  EXPECT_TRUE(display.browser.enabled);
  EXPECT_FALSE(display.addressbook.enabled);
  EXPECT_FALSE(display.basic.enabled || display.network.enabled);
  EXPECT_TRUE(display.mail.enabled);
  EXPECT_EQ(
      display.mail.title,
      localized("restoreMailFormatText").arg(window_.restoreMailList()[0].date, QStringLiteral("自動")));
  EXPECT_FALSE(display.iTunes.enabled);

  // The older one also has the address book; the mail box keeps its state.
  window_.setChecked(RestoreGroup::mail, true);
  window_.setChecked(RestoreGroup::browser, true);
  window_.restoreBasicPopupButtonAction(1);
  EXPECT_EQ(routeKeys(), QStringList({"browser", "browser_bookmark", "contact_addressbook"}));
  EXPECT_TRUE(display.addressbook.enabled && display.browser.enabled);
  EXPECT_FALSE(display.browser.checked);
  EXPECT_TRUE(display.mail.checked);
  EXPECT_TRUE(display.restoreEnabled);
  EXPECT_TRUE(newAlerts().isEmpty());
}

TEST_F(RestoreWinControllerTest, RoutesEnableTheirGroupsAndBaseSettingsHideThem) {
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  const QString restore = "/Settings/" + kStudioMac + "/restore/";
  rig_.putFile(restore + "20240301120000_m/route.json", R"({"desktop": [], "network_pppoe": ["p"]})");
  rig_.putFile(restore + "20240301110000_a/route.json",
               R"({"contact_addressbook": ["c"], "browser_cookie": []})");
  rig_.putFolder("/Settings/" + kStudioMac + "/import/itunes/20240301120000_m");

  choose(kStudioMac);
  const RestoreWinDisplay& display = window_.display();
  EXPECT_EQ((RestoreGroups{display.basic.enabled, display.browser.enabled, display.network.enabled,
                           display.addressbook.enabled, display.mail.enabled, display.iTunes.enabled}),
            (RestoreGroups{true, false, true, false, false, true}));
  window_.restoreBasicPopupButtonAction(1);
  EXPECT_EQ((RestoreGroups{display.basic.enabled, display.browser.enabled, display.network.enabled,
                           display.addressbook.enabled, display.mail.enabled, display.iTunes.enabled}),
            (RestoreGroups{false, true, false, true, false, true}));
  for (const RestoreGroup group : {RestoreGroup::basic, RestoreGroup::browser, RestoreGroup::network,
                                   RestoreGroup::addressbook, RestoreGroup::mail, RestoreGroup::iTunes})
    EXPECT_FALSE(display.checkBox(group).hidden);

  // Hidden boxes stay hidden, even once their settings are back.
  rig_.setBaseSetting("browser", "disable");
  rig_.setBaseSetting("i_tunes", "disable");
  choose(kStudioMac);
  window_.restoreBasicPopupButtonAction(1);
  EXPECT_TRUE(display.browser.hidden && display.iTunes.hidden);
  EXPECT_FALSE(display.addressbook.hidden || display.mail.hidden || display.basic.hidden);
  window_.setChecked(RestoreGroup::browser, true);
  EXPECT_FALSE(display.browser.checked);
  rig_.setBaseSetting("browser", "enable");
  rig_.setBaseSetting("i_tunes", "enable");
  choose(kStudioMac);
  EXPECT_TRUE(display.browser.hidden && display.iTunes.hidden);
}

// The request for the checked groups: mail and iTunes names from the device's folders, mail and
// the address book together when Thunderbird is installed, system applications never.
// As on the preferences' backup page, a kind whose system service does not answer here (no buses
// to find the address book service or NetworkManager on) is not offered, whatever the backup holds:
// its box shows off and unchecked with the reason, takes no tick, and no request names it, so
// neither its safety backup nor its restore runs. A group the backup lacks says so; Thunderbird's
// profile keeps contacts available. The services are asked again at the next choice of a device.
TEST_F(RestoreWinControllerTest, KindsWithoutTheirSystemServiceAreShownOffWithTheReasonAndNeverRun) {
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  const QString restore = "/Settings/" + kStudioMac + "/restore/";
  rig_.putFile(restore + "20240301120000_m/route.json",
               R"({"contact_addressbook": ["c"], "network_wifi": ["w"], "browser_bookmark": ["b"]})");
  const RestoreWinDisplay& display = window_.display();
  const QString noAddressBook = localized("backupNoAddressBookMessage");
  const QString noNetwork = localized("backupNoNetworkServiceMessage");
  {
    const testing::NoSettingServices noServices;
    choose(kStudioMac);
    EXPECT_EQ(display.addressbook,
              (RestoreCheckBox{display.addressbook.title, false, false, false, noAddressBook}));
    EXPECT_EQ(display.network, (RestoreCheckBox{display.network.title, false, false, false, noNetwork}));
    EXPECT_TRUE(display.browser.enabled && display.browser.reason.isEmpty());
    EXPECT_EQ(display.basic.reason, localized("restoreNotInBackupMessage"));

    for (const RestoreGroup group : {RestoreGroup::addressbook, RestoreGroup::network, RestoreGroup::browser})
      window_.setChecked(group, true);
    EXPECT_FALSE(display.addressbook.checked || display.network.checked);
    window_.restoreButtonAction();
    window_.downloadButtonAction();
    ASSERT_EQ(restores_.size(), 1);
    ASSERT_EQ(downloads_.size(), 1);
    for (const RestoreRequest& request : {restores_[0], downloads_[0]}) {
      EXPECT_EQ(request.groups, (RestoreGroups{false, true, false, false, false, false}));
      EXPECT_EQ(request.route.keys(), QStringList{"browser_bookmark"});
    }

    // Thunderbird's profile holds contacts: the address book is offered again.
    rig_.thunderbirdInstalled(true);
    choose(kStudioMac);
    EXPECT_TRUE(display.addressbook.enabled && display.addressbook.reason.isEmpty());
    EXPECT_EQ(display.network.reason, noNetwork);
    rig_.thunderbirdInstalled(false);
  }
  // The services answer again.
  const testing::SettingServicesInScope services;
  choose(kStudioMac);
  EXPECT_TRUE(display.addressbook.enabled && display.network.enabled);
  EXPECT_TRUE(display.addressbook.reason.isEmpty() && display.network.reason.isEmpty());
  EXPECT_TRUE(newAlerts().isEmpty());
}

TEST_F(RestoreWinControllerTest, TheRouteAndTheRequestForTheCheckedGroups) {
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  const QString restore = "/Settings/" + kStudioMac + "/restore/";
  rig_.putFile(restore + "20240301120000_m/route.json",
               R"({"contact_addressbook": ["c"], "mail_account": ["ma"], "mail": ["old"],
                   "system_application": ["s"], "desktop": []})");
  const QString mail = "/Settings/" + kStudioMac + "/import/mail/";
  rig_.putFolder(mail + "20240101000000_m");
  rig_.putFolder(mail + "20240102000000_a");
  choose(kStudioMac);

  const struct {
    const char* what;
    bool thunderbird;
    QList<RestoreGroup> checked;
    KCRouteFile::Route route;
  } cases[] = {
      {"address book, Thunderbird installed",
       true,
       {RestoreGroup::addressbook},
       {{"contact_addressbook", {"c"}},
        {"mail_account", {"ma"}},
        {"mail", {"20240102000000_a", "20240101000000_m"}}}},
      {"address book without Thunderbird",
       false,
       {RestoreGroup::addressbook},
       {{"contact_addressbook", {"c"}}}},
      {"basic and mail",
       false,
       {RestoreGroup::basic, RestoreGroup::mail},
       {{"desktop", {}}, {"mail_account", {"ma"}}, {"mail", {"20240102000000_a", "20240101000000_m"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig_.thunderbirdInstalled(c.thunderbird);
    for (const RestoreGroup group : {RestoreGroup::basic, RestoreGroup::addressbook, RestoreGroup::mail})
      window_.setChecked(group, c.checked.contains(group));
    EXPECT_EQ(window_.downloadRouteDictForRestore(), c.route);
    window_.restoreButtonAction();
    window_.downloadButtonAction();
    ASSERT_EQ(restores_.size(), 1);
    ASSERT_EQ(downloads_.size(), 1);
    for (const RestoreRequest& request : {restores_[0], downloads_[0]}) {
      EXPECT_EQ(request.deviceID, kStudioMac);
      EXPECT_EQ(request.groups, window_.checkedGroups());
      EXPECT_EQ(request.route, c.route);
      EXPECT_EQ(request.thunderbirdInstalled, c.thunderbird);
    }
    restores_.clear();
    downloads_.clear();
  }

  // Nothing checked: both buttons off and nothing handed on.
  for (const RestoreGroup group : {RestoreGroup::basic, RestoreGroup::addressbook, RestoreGroup::mail})
    window_.setChecked(group, false);
  EXPECT_FALSE(window_.display().restoreEnabled || window_.display().downloadEnabled);
  window_.restoreButtonAction();
  window_.downloadButtonAction();
  EXPECT_TRUE(restores_.isEmpty() && downloads_.isEmpty());
}

// A failed load never leaves an earlier device's or backup's route to be restored, only names of
// one path component reach the route, and the route's temporary folder goes on every path.
TEST_F(RestoreWinControllerTest, AFailedLoadLeavesNoRouteAndNoTemporaryFolder) {
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  rig_.addDevice(kLabMac, "Lab Mac", "m");
  rig_.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark}, {}, false);
  const QString lab = "/Settings/" + kLabMac + "/restore/";
  rig_.putFile(lab + "20240301120000_m/route.json",
               R"({"browser_bookmark": ["../x", "good", "a/b", ".."], "../evil": ["e"], "desktop": "x"})");
  rig_.putFile(lab + "20240301110000_m/route.json", "not json");
  rig_.putFile(lab + "20240301100000_m/route.json", R"({"desktop": []})");
  const QStringList temporaryBefore = temporaryFolder();

  choose(kStudioMac);
  EXPECT_EQ(routeKeys(), QStringList{"browser_bookmark"});
  ASSERT_TRUE(window_.display().browser.enabled);
  window_.setChecked(RestoreGroup::browser, true);

  // The other device's newest route holds names that cannot name a folder.
  choose(kLabMac);
  EXPECT_EQ(window_.routeDict(), (KCRouteFile::Route{{"browser_bookmark", {"good"}}}));
  EXPECT_TRUE(rig_.log().contains("skipped route item:browser_bookmark/../x"));
  EXPECT_TRUE(rig_.log().contains("skipped route member:../evil"));

  const struct {
    const char* what;
    int index;
    std::function<void()> fault;
    const char* logLine;
  } failures[] = {
      {"route.json not JSON", 1, [] {}, "[M-20010]Failed:NSString::stringWithContentsOfFile:encoding:error:"},
      {"the backup's download fails", 2, [&] { rig_.failDownloadsUnder(lab + "20240301100000_m"); },
       "[M-20010]Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    window_.restoreBasicPopupButtonAction(0);
    ASSERT_FALSE(window_.routeDict().isEmpty());
    window_.setChecked(RestoreGroup::browser, true);
    newAlerts();
    f.fault();
    window_.restoreBasicPopupButtonAction(f.index);
    EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
    EXPECT_TRUE(rig_.log().contains(f.logLine));
    EXPECT_TRUE(window_.routeDict().isEmpty());
    EXPECT_FALSE(window_.display().browser.enabled || window_.display().browser.checked);
    EXPECT_TRUE(window_.downloadRouteDictForRestore().isEmpty());
    EXPECT_EQ(temporaryFolder(), temporaryBefore);
  }

  // A device whose backup cannot be fetched after one that loaded.
  choose(kStudioMac);
  ASSERT_FALSE(window_.routeDict().isEmpty());
  rig_.failDownloadsUnder(lab + "20240301120000_m");
  choose(kLabMac);
  EXPECT_TRUE(window_.routeDict().isEmpty());
  EXPECT_FALSE(window_.display().browser.enabled);
  EXPECT_EQ(temporaryFolder(), temporaryBefore);
}

}  // namespace
}  // namespace kc
