// The status menu on an account logged in on the fake service through the scripted HTTP
// backend: the rules that show and enable its items, the offline refusal of every command that
// reaches the service, the user-site pages through the real redirect, the public pages, the sync
// command, the import search and the status item's click with the storage's figures.
#include "StatusMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <optional>

#include "AppDelegate.h"
#include "ImportKindSearch.h"
#include "ImportWindow.h"
#include "QtTestPrinters.h"
#include "SizeText.h"
#include "StatusMenuRules.h"
#include "SyncManager.h"
#include "backup/BackupManager.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/HeldRuns.h"
#include "testsupport/LoginRig.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/ScriptedClientUpdate.h"
#include "testsupport/SettingServicesInScope.h"

namespace kc {
namespace {

const QString kOffline = "errorDialogTitle/offlineErrorMessage/ok";
const QString kUserSiteFailure = "errorDialogTitle/userSiteFailMessage/ok";
const QString kNoBackup = "confirmDialogTitle/noBackupMessageText/ok";

QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

struct RecordingImportWindow : ImportWindow {
  void showWindow() override { calls.append("show"); }
  void setViewCtrl(int state) override { calls.append("setViewCtrl " + QString::number(state)); }
  void closeWindow() override { calls.append("close"); }
  QStringList calls;
};

// The menu of an account logged in with the base settings given (the others as the fake has
// them), online, with its windows and the browser recorded.
class StatusMenuTest : public ::testing::Test {
 protected:
  explicit StatusMenuTest(int storageType = MorvaneStorage::kStorageType) : rig_(storageType) {
    // The application's one record: the sync and the backup mark their runs in it, the menu reads it.
    SyncManager::setRunningWork(record_);
    BackupManager::setRunningWork(record_);
    menu_.setRunningWork(record_);
  }
  void logIn(const std::map<std::string, std::string>& settings = {}) {
    AppDelegate::initialize();
    rig_.cloud.updateProfile([&](fakecloud::AccountProfile& profile) {
      for (auto& [id, status] : profile.baseSettings)
        if (settings.count(id)) status = settings.at(id);
    });
    testing::LoginRig::storeCredentials();
    ASSERT_TRUE(rig_.setup.loginWithAuto(true));
    settle();
    state_->onlineFlag = true;
  }
  void settle() {
    Dispatch::waitForGlobalQueue();
    rig_.cloud.mainQueue().drain();
  }
  StatusMenuWindows windows() {
    StatusMenuWindows windows;
    windows.newCloudFileWindow = [this] { windowCalls_.append("newCloudFileWindow"); };
    windows.showPreferences = [this] { windowCalls_.append("showPreferences"); };
    windows.restoreBackupMenuAction = [this] { windowCalls_.append("restoreBackupMenuAction"); };
    windows.importWindow = importWindow_;
    windows.clientUpdate = clientUpdate_;
    return windows;
  }
  QStringList alerts() { return testing::alertKeys(rig_.cloud.alerts()); }
  // The status item's click, its answers settled: whether it asked for the menu to open.
  bool click() {
    opened_ = false;
    menu_.menuBarItemClickAction([this] { opened_ = true; });
    settle();
    return opened_;
  }
  // The form fields of the redirect page opened last.
  QString openedForm() {
    const std::vector<QUrl>& opened = rig_.cloud.serverHooks().opened;
    if (opened.empty()) return {};
    QFile page(opened.back().toLocalFile());
    return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
  }

  QApplication& app_ = testing::offscreenApplication();
  testing::LoginRig rig_;
  const std::shared_ptr<DelegateState> state_ = std::make_shared<DelegateState>();
  const std::shared_ptr<RunningWork> record_ = RunningWork::make();
  const std::shared_ptr<RecordingImportWindow> importWindow_ = std::make_shared<RecordingImportWindow>();
  const std::shared_ptr<testing::ScriptedClientUpdate> clientUpdate_ =
      std::make_shared<testing::ScriptedClientUpdate>();
  QStringList windowCalls_;
  std::vector<QUrl> browsed_;
  bool opened_ = false;
  StatusMenuController menu_{state_, StatusDisplay::none(), windows(), [this](const QUrl& url) {
                               browsed_.push_back(url);
                               return true;
                             }};
};

TEST(StatusMenuRulesTest, BaseSettingsTheBackendAndRunningWorkDecideTheItems) {
  const BaseSettingMap enabled{{"configuration", "enable"}, {"notice", "enable"}, {"file_sync", "enable"}};
  const StatusMenuStates all;
  const auto with = [&all](auto change) {
    StatusMenuStates states = all;
    change(states);
    return states;
  };
  const struct {
    const char* what;
    StatusMenuContext context;
    StatusMenuStates expected;
  } cases[] = {
      {"all on, cleanup offered, idle", {enabled, true}, all},
      {"missing settings count as on", {{}, true}, all},
      {"configuration off", {{{"configuration", "disable"}}, true}, with([](auto& s) {
         s.settingBackupShown = false;
       })},
      {"notice off", {{{"notice", "disable"}}, true}, with([](auto& s) { s.messageShown = false; })},
      {"file_sync off", {{{"file_sync", "disable"}}, true}, with([](auto& s) { s.syncShown = false; })},
      {"a value other than disable", {{{"file_sync", "Disable"}}, true}, all},
      {"a sync runs", {enabled, true, true}, with([](auto& s) {
         s.stopResumeSyncTitle = "stopSyncMenuItemTitle";
         s.cleanupEnabled = false;
       })},
      {"a backup runs", {enabled, true, false, true}, with([](auto& s) { s.cleanupEnabled = false; })},
      {"a browser transfer runs", {enabled, true, false, false, true}, with([](auto& s) {
         s.cleanupEnabled = false;
       })},
      {"no cleanup offered", {enabled, false}, with([](auto& s) { s.cleanupShown = false; })},
      {"no cleanup offered while a sync runs", {enabled, false, true}, with([](auto& s) {
         s.cleanupShown = false;
         s.stopResumeSyncTitle = "stopSyncMenuItemTitle";
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StatusMenuStates states = statusMenuStates(c.context);
    EXPECT_EQ(states.settingBackupShown, c.expected.settingBackupShown);
    EXPECT_EQ(states.messageShown, c.expected.messageShown);
    EXPECT_EQ(states.syncShown, c.expected.syncShown);
    EXPECT_STREQ(states.stopResumeSyncTitle, c.expected.stopResumeSyncTitle);
    EXPECT_EQ(states.cleanupShown, c.expected.cleanupShown);
    EXPECT_EQ(states.cleanupEnabled, c.expected.cleanupEnabled);
  }
}

TEST(StatusMenuRulesTest, ImportKindsFollowTheirSettingsInOrder) {
  const testing::SettingServicesInScope services;
  EXPECT_EQ(importKinds({}),
            (QStringList{"browser_bookmark", "network_wifi", "contact_addressbook", "desktop"}));
  EXPECT_EQ(importKinds({{"browser", "disable"}, {"contact_book", "disable"}, {"network", "default_off"}}),
            (QStringList{"network_wifi", "desktop"}));
  EXPECT_TRUE(importKinds({{"browser", "disable"},
                           {"network", "disable"},
                           {"contact_book", "disable"},
                           {"basic_settings", "disable"}})
                  .isEmpty());
}

// The menu before it shows, with the account's own base settings: the switched-off groups go
// with their separators, the scripted HTTP backend has no cleanup, and the sync item's title
// follows a running sync.
TEST_F(StatusMenuTest, ItemsFollowTheAccountBeforeTheMenuShows) {
  logIn({{"file_sync", "disable"}, {"notice", "disable"}});
  const StatusMenuItems& items = menu_.items();
  Q_EMIT menu_.menu()->aboutToShow();
  for (QAction* hidden : {items.stopResumeSync, items.syncStatus, items.syncSep, items.message, items.cleanup,
                          items.cleanupSep})
    EXPECT_FALSE(hidden->isVisible()) << hidden->text().toStdString();
  EXPECT_FALSE(items.stopResumeSync->isEnabled());
  EXPECT_TRUE(items.settingBackup->isVisible());
  EXPECT_TRUE(items.settingBackupSep->isVisible());
  EXPECT_EQ(menu_.menu()->actions().last(), items.quit);

  rig_.cloud.updateProfile([](fakecloud::AccountProfile& profile) {
    for (auto& [id, status] : profile.baseSettings)
      if (id == "file_sync" || id == "notice") status = "enable";
  });
  ASSERT_EQ(Server::sharedInstance().getBaseSettingInfo(), std::nullopt);
  Q_EMIT menu_.menu()->aboutToShow();
  for (QAction* shown : {items.stopResumeSync, items.syncStatus, items.syncSep, items.message})
    EXPECT_TRUE(shown->isVisible()) << shown->text().toStdString();
  EXPECT_EQ(items.stopResumeSync->text(), text("resumeStopMenuItemTitle"));

  // The sync command starts a run (held here at its first listing), and stops it.
  testing::HeldSyncRun sync(MorvaneStorage::kStorageType,
                            [this] { menu_.items().stopResumeSync->trigger(); });
  Q_EMIT menu_.menu()->aboutToShow();
  EXPECT_EQ(items.stopResumeSync->text(), text("stopSyncMenuItemTitle"));
  items.stopResumeSync->trigger();
  EXPECT_TRUE(SyncManager::sharedInstance().cancelFlag());
}

// The engine's storage (type 1) has the cleanup item, greyed while a sync, a backup or a cloud file
// window's transfer runs, as the record of running work has them.
class StatusMenuEngineTest : public StatusMenuTest {
 protected:
  StatusMenuEngineTest() : StatusMenuTest(1) {}
};

TEST_F(StatusMenuEngineTest, TheCleanupIsGreyedWhileASyncABackupOrABrowserTransferRuns) {
  logIn();
  const StatusMenuItems& items = menu_.items();
  const struct {
    std::optional<WorkKind> running;
    bool enabled;
  } cases[] = {{std::nullopt, true},      {WorkKind::Sync, false},
               {WorkKind::Backup, false}, {WorkKind::BrowserTransfer, false},
               {WorkKind::Restore, true}, {WorkKind::UpdateCheck, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << (c.running ? int(*c.running) : -1));
    const RunningWork::Token token = c.running ? record_->hold(*c.running) : RunningWork::Token();
    Q_EMIT menu_.menu()->aboutToShow();
    EXPECT_TRUE(items.cleanup->isVisible());
    EXPECT_TRUE(items.cleanupSep->isVisible());
    EXPECT_EQ(items.cleanup->isEnabled(), c.enabled);
  }
}

// Offline, every command that reaches the service logs M-99998, shows the offline alert and does
// nothing else; the click opens no menu.
TEST_F(StatusMenuTest, EveryNetworkCommandRefusesOffline) {
  logIn();
  state_->onlineFlag = false;
  const StatusMenuItems& items = menu_.items();
  for (QAction* command :
       {items.message, items.deviceInfo, items.openUserSite, items.browseBackup, items.importBackup,
        items.checkUpdate, items.help, items.agreement, items.stopResumeSync}) {
    SCOPED_TRACE(command->text().toStdString());
    const size_t before = rig_.cloud.alerts().shown().size();
    command->trigger();
    settle();
    EXPECT_EQ(rig_.cloud.alerts().shown().size(), before + 1);
    EXPECT_EQ(alerts().last(), kOffline);
  }
  EXPECT_EQ(alerts().size(), 9);
  EXPECT_EQ(alerts().count(kOffline), 9);
  EXPECT_EQ(rig_.cloud.log().lines().filter("[M-99998]offline").size(), 9);
  EXPECT_TRUE(rig_.cloud.serverHooks().opened.empty());
  EXPECT_TRUE(browsed_.empty());
  EXPECT_TRUE(importWindow_->calls.isEmpty());
  EXPECT_EQ(clientUpdate_->menuChecks, 0);
  EXPECT_FALSE(SyncManager::sharedInstance().isRunning());
}

// The service's pages open through the account's redirect, the messages page with this device's
// identifier; a refused redirect is logged and shown.
TEST_F(StatusMenuTest, UserSitePagesOpenThroughTheRedirect) {
  logIn();
  const QString deviceID = testing::LoginRig::deviceID();
  ASSERT_FALSE(deviceID.isEmpty());
  const StatusMenuItems& items = menu_.items();
  const struct {
    QAction* command;
    QString viewID, deviceID;
  } cases[] = {
      {items.message, "US0290", deviceID},
      {items.browseBackup, "US0060", ""},
      {items.openUserSite, "US0030", ""},
      {items.deviceInfo, "US0230", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.viewID.toStdString());
    c.command->trigger();
    settle();
    const QString form = openedForm();
    for (const QString& field : {R"(name="ussite_viewid" value=")" + c.viewID + '"',
                                 R"(name="ussite_deviceid" value=")" + c.deviceID + '"',
                                 QString(R"(name="ussite_filepath" value="")")})
      EXPECT_TRUE(form.contains(field)) << field.toStdString() << "\n" << form.toStdString();
  }
  EXPECT_EQ(rig_.cloud.serverHooks().opened.size(), 4u);
  EXPECT_TRUE(alerts().isEmpty());

  rig_.cloud.account().FailNext("login", fakecloud::AccountFault::Status(500));
  items.deviceInfo->trigger();
  settle();
  EXPECT_EQ(rig_.cloud.serverHooks().opened.size(), 4u);
  EXPECT_EQ(alerts(), QStringList{kUserSiteFailure});
  EXPECT_TRUE(rig_.cloud.log().contains(
      "[M-00070]Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err=500]"));
}

TEST_F(StatusMenuTest, HelpTermsAndTheWindowCommandsReachTheirTargets) {
  logIn();
  const StatusMenuItems& items = menu_.items();
  items.help->trigger();
  items.agreement->trigger();
  const QString site = QString::fromStdString(rig_.cloud.account().Url());
  EXPECT_EQ(browsed_, (std::vector<QUrl>{QUrl(site + "/kestrumcloud/index.html#c02"),
                                         QUrl(site + "/kestrumcloud/agreement.html")}));

  items.openCloudFile->trigger();  // no window open: a new one
  items.newWindow->trigger();
  items.preference->trigger();
  items.restoreBackup->trigger();
  items.checkUpdate->trigger();
  EXPECT_EQ(windowCalls_, (QStringList{"newCloudFileWindow", "newCloudFileWindow", "showPreferences",
                                       "restoreBackupMenuAction"}));
  EXPECT_EQ(clientUpdate_->menuChecks, 1);
  EXPECT_TRUE(alerts().isEmpty());
}

// The import search: the window comes up waiting, then learns that a device holds an export of a
// kind the account allows, or the user is told there is none. Devices are searched in order; an
// identifier that names no folder is skipped.
TEST_F(StatusMenuTest, TheImportSearchFindsAnExportOfAnAllowedKind) {
  rig_.cloud.updateProfile([](fakecloud::AccountProfile& profile) {
    profile.devices = {{"../DVWIN", "Odd", "w"}, {"DVPHONE", "Phone", "a"}, {"DVWIN", "PC", "w"}};
  });
  rig_.cloud.model().MakePath(u"/Settings/../DVWIN/import/network_wifi/a");
  rig_.cloud.model().MakePath(u"/Settings/DVPHONE/import/network_wifi");  // empty
  rig_.cloud.model().MakePath(u"/Settings/DVWIN/import/desktop/20240401");
  const QString waiting = "setViewCtrl 0, show";
  const struct {
    const char* what;
    std::map<std::string, std::string> settings;
    QString windowCalls;
    QStringList alerts;
  } cases[] = {
      {"found on the third device", {}, waiting + ", setViewCtrl 1", {}},
      {"only an empty folder's kind allowed",
       {{"browser", "disable"}, {"contact_book", "disable"}, {"basic_settings", "disable"}},
       waiting,
       {kNoBackup}},
      {"no kind allowed",
       {{"browser", "disable"},
        {"network", "disable"},
        {"contact_book", "disable"},
        {"basic_settings", "disable"}},
       waiting,
       {kNoBackup}},
  };
  logIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig_.cloud.updateProfile([&](fakecloud::AccountProfile& profile) {
      for (auto& [id, status] : profile.baseSettings)
        if (id == "browser" || id == "network" || id == "contact_book" || id == "basic_settings")
          status = c.settings.count(id) ? c.settings.at(id) : "default_on";
    });
    ASSERT_EQ(Server::sharedInstance().getBaseSettingInfo(), std::nullopt);
    importWindow_->calls.clear();
    const qsizetype before = alerts().size();

    menu_.items().importBackup->trigger();
    settle();
    EXPECT_EQ(importWindow_->calls.join(", "), c.windowCalls);
    EXPECT_EQ(alerts().mid(before), c.alerts);
  }

  rig_.cloud.account().FailNext("getAllDeviceInfo", fakecloud::AccountFault::Status(500));
  importWindow_->calls.clear();
  const qsizetype before = alerts().size();
  menu_.items().importBackup->trigger();
  settle();
  EXPECT_TRUE(importWindow_->calls.isEmpty());
  EXPECT_EQ(alerts().mid(before), QStringList{kUserSiteFailure});
  EXPECT_TRUE(rig_.cloud.log().contains("[M-00070]Failed:Server::getAllDeviceInfo:[err=500]"));
}

// The click puts "--" up at once and the storage's figures once they came: the account's capacity
// and the used share. Before the backend's login, and for a capacity of 0, it stays "--".
// The same menu opens from a cloud file window's menu bar, titled as the application's menu:
// there its opening asks for the storage use itself, online only and silently; after the
// status item's click it asks no second time.
TEST_F(StatusMenuTest, OpenedFromAWindowTheMenuAsksForTheStorageUseItself) {
  logIn();
  EXPECT_EQ(menu_.menu()->title(), text("applicationMenuTitle"));
  QAction* usedAmount = menu_.items().usedAmount;
  usedAmount->setText("stale");
  Q_EMIT menu_.menu()->aboutToShow();
  EXPECT_EQ(usedAmount->text(), "--");
  settle();
  EXPECT_TRUE(usedAmount->text().contains("50.0 GB")) << usedAmount->text().toStdString();

  EXPECT_TRUE(click());
  usedAmount->setText("stale");
  Q_EMIT menu_.menu()->aboutToShow();
  EXPECT_EQ(usedAmount->text(), "stale") << "the click asked already";
  settle();

  state_->onlineFlag = false;
  usedAmount->setText("stale");
  Q_EMIT menu_.menu()->aboutToShow();
  settle();
  EXPECT_EQ(usedAmount->text(), "stale");
  EXPECT_TRUE(alerts().isEmpty()) << alerts().join(", ").toStdString();
}

// While a cloud file window's transfer runs behind its modal progress window, the status item
// opens no menu; it does again once the transfer ended.
TEST_F(StatusMenuTest, TheClickOpensNoMenuDuringABrowserTransfer) {
  logIn();
  {
    const RunningWork::Token transfer = record_->hold(WorkKind::BrowserTransfer);
    EXPECT_FALSE(click());
  }
  EXPECT_TRUE(click());
}

// The capacity line shows whole: the click sets it before the menu opens, so the menu opens sized
// for it; opened from a window's menu bar the line comes while the menu is open, and the menu grows
// to it and stays on its screen, also at the screen's right edge where the tray sits.
TEST_F(StatusMenuTest, TheCapacityLineShowsWhole) {
  logIn();
  rig_.cloud.updateProfile([](fakecloud::AccountProfile& profile) { profile.storageCapacity = "1"; });
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  QMenu& menu = *menu_.menu();
  QAction* line = menu_.items().usedAmount;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint trayCorner(screen.right() - 2, screen.top());
  const auto expectWholeOnScreen = [&] {
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(line->text(), "Capacity 1.0 GB (0.0% used)");
    EXPECT_GE(menu.width(), menu.sizeHint().width());
    EXPECT_LE(menu.geometry().right(), screen.right());
    EXPECT_GE(menu.geometry().left(), screen.left());
    EXPECT_GT(menu.actionGeometry(line).width(), menu.fontMetrics().horizontalAdvance(line->text()));
  };

  menu_.menuBarItemClickAction([&] { menu.popup(trayCorner); });
  EXPECT_FALSE(menu.isVisible()) << "not before the line is set";
  settle();
  expectWholeOnScreen();
  menu.hide();

  line->setText("--");
  menu.popup(trayCorner);
  settle();
  expectWholeOnScreen();
  menu.hide();
}

TEST_F(StatusMenuTest, TheClickShowsTheStorageUse) {
  logIn();
  // 3 MB of a 1 GB capacity.
  rig_.cloud.updateProfile([](fakecloud::AccountProfile& profile) { profile.storageCapacity = "1"; });
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  rig_.cloud.model().SeedFile(rig_.cloud.model().RootFolder(), u"big", std::string(3 << 20, 'x'));
  ASSERT_EQ(rig_.cloud.model().UsedBytes(), 3u << 20);
  QAction* usedAmount = menu_.items().usedAmount;
  usedAmount->setText("stale");

  EXPECT_TRUE(click());
  EXPECT_EQ(usedAmount->text(), "Capacity 1.0 GB (0.3% used)") << "set before the menu opened";

  rig_.cloud.updateProfile([](fakecloud::AccountProfile& profile) { profile.storageCapacity = "0"; });
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  EXPECT_TRUE(click());
  EXPECT_EQ(usedAmount->text(), "--");

  rig_.cloud.updateProfile([](fakecloud::AccountProfile& profile) { profile.storageCapacity = "50"; });
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  rig_.cloud.cloud().Morvane().FailNext("storage", 500);
  EXPECT_TRUE(click());
  EXPECT_EQ(usedAmount->text(), "--");
  EXPECT_TRUE(rig_.cloud.log().contains("Failed:Storage::getStorageInfo"));

  Server::sharedInstance().setStorageLoginFlag(false);
  EXPECT_TRUE(click());
  EXPECT_EQ(usedAmount->text(), "--");
  EXPECT_TRUE(alerts().isEmpty());
}

}  // namespace
}  // namespace kc
