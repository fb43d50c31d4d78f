// The import window's controller against the fake service through the scripted HTTP backend, over
// items the real backup manager exported as other devices of the account: the device outline, a
// kind's tab, the radio column and the import button, the order of the rows and the preview.
#include "ImportWinController.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <ctime>

#include "Alerts.h"
#include "Bundle.h"
#include "DateText.h"
#include "DelegateState.h"
#include "DemoContent.h"
#include "Dispatch.h"
#include "QtTestPrinters.h"
#include "StatusDisplay.h"
#include "StatusMenu.h"
#include "StringUtil.h"
#include "core/KCSettingType.h"
#include "testsupport/RestoreTestCloud.h"

namespace kc {
namespace {

using testing::RestoreTestCloud;

const QString kStudioMac = QStringLiteral("DVSTUDIOMAC01");
const QString kOfficePC = QStringLiteral("DVOFFICEPC01");
const QString kPhone = QStringLiteral("DVPHONE00001");
const QString kTablet = QStringLiteral("DVTABLET0001");

const QString kLoadAlert = QStringLiteral("errorDialogTitle/downloadImportDataErrorMessage/ok");

QString kindFolder(const QString& deviceID, const QString& folder) {
  return "/Settings/" + deviceID + "/import/" + folder + "/";
}
// The row a name shows as.
ImportItemRow rowOf(const QString& name) {
  const QStringList fields = name.split(u'_');
  return {Util::humanReadable(Date::dateYYYYMMDDHHMMSS(fields[0])), Util::kindName(fields[1]), fields[3],
          fields[4]};
}

class ImportWinControllerTest : public ::testing::Test {
 protected:
  ImportWinControllerTest() {
    window_.setImportAction([this](const ImportRequest& request) { imports_.append(request); });
  }

  // Shows the window and chooses the kind of the device in the outline.
  void choose(const QString& deviceID, const QString& kindKey) {
    if (!window_.view().visible) window_.showWindow();
    for (int row = 0; row < window_.deviceList().size(); ++row) {
      const ImportDevice& device = window_.deviceList()[row];
      if (device.deviceID != deviceID) continue;
      for (int kind = 0; kind < device.children.size(); ++kind)
        if (device.children[kind].key == kindKey) return window_.outlineViewSelectionDidChange(row, kind);
    }
    FAIL() << deviceID.toStdString() << " does not offer " << kindKey.toStdString();
  }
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
  ImportKindTable table(const QString& kindKey) const { return window_.display().tables.value(kindKey); }

  RestoreTestCloud rig_;
  QList<QUrl> opened_;
  ImportWinController window_{[this](const QUrl& url) {
    opened_.append(url);
    return true;
  }};
  QList<ImportRequest> imports_;
  int alertsSeen_ = 0;
};

TEST_F(ImportWinControllerTest, TheOutlineHoldsTheDevicesInServerOrderWithTheirKinds) {
  rig_.addDevice(kOfficePC, "Office PC", "w");
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  rig_.addDevice(kPhone, "Phone", "a");
  rig_.addDevice("../DVEVIL", "Odd Mac", "m");
  rig_.addDevice(kTablet, "Tablet", "i");
  rig_.addDevice("DVWATCH", "Watch", "z");
  // Wi-Fi networks are switched off for the account: no device offers them.
  rig_.setBaseSetting("network", "disable");

  const int before = deviceQueries();
  window_.showWindow();
  const QStringList macKinds = {"Bookmarks", "Contacts", "Desktop picture"};
  EXPECT_EQ(window_.display().devices,
            (QList<ImportDeviceNode>{{RestoreTestCloud::kThisMacName, "icon_68_32", macKinds},
                                     {"Office PC", "icon_67_32", macKinds},
                                     {"Studio Mac", "icon_68_32", macKinds},
                                     {"Phone", "icon_69_32", {"Bookmarks", "Contacts"}},
                                     {"Tablet", "icon_70_32", {"Bookmarks", "Contacts"}},
                                     {"Watch", "", {}}}));
  EXPECT_EQ(window_.deviceList()[2].children[0], (Properties::Item{"browserBookmark", "Bookmarks"}));
  EXPECT_TRUE(rig_.log().contains("skipped device:../DVEVIL"));
  EXPECT_EQ(window_.display().tab, "init");
  EXPECT_TRUE(newAlerts().isEmpty());

  // Once per opening.
  window_.showWindow();
  EXPECT_EQ(deviceQueries(), before + 1);

  // A refused query keeps the list until the window is opened again after a close.
  choose(kStudioMac, "browserBookmark");
  window_.closeWindow();
  EXPECT_TRUE(window_.reloadFlag());
  rig_.addDevice("DVNEWPC", "New PC", "w");
  rig_.refuseDeviceQuery(9);
  window_.showWindow();
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(rig_.log().contains("[M-20000]Failed:Server::getAllDeviceInfo:[err=9]"));
  EXPECT_EQ(window_.display().devices.size(), 6);
  EXPECT_FALSE(window_.reloadFlag());
  window_.showWindow();
  EXPECT_EQ(deviceQueries(), before + 2);
  EXPECT_EQ(window_.display().devices.size(), 6);
  window_.closeWindow();
  window_.showWindow();
  EXPECT_EQ(window_.display().devices.size(), 7);
  EXPECT_TRUE(newAlerts().isEmpty());

  // The status menu turns the outline off while it searches.
  window_.setViewCtrl(0);
  EXPECT_FALSE(window_.display().outlineEnabled);
  window_.setViewCtrl(1);
  EXPECT_TRUE(window_.display().outlineEnabled);
}

// Closing forgets what was chosen and keeps the devices: an opening whose query is refused (on
// this account or, after a new login, another) comes back on "init" with nothing to import.
TEST_F(ImportWinControllerTest, ClosingForgetsTheChoiceButKeepsTheDevices) {
  rig_.addDevice(kOfficePC, "Office PC", "w");
  rig_.putFolder(kindFolder(kOfficePC, "desktop") + "20240101000000_m_0000_App_1.0");
  choose(kOfficePC, "desktop");
  window_.tableViewSelectionDidChange("desktop", 0);
  window_.radioButtonAction("desktop", 0);
  ASSERT_TRUE(window_.display().importEnabled);
  const QList<ImportDeviceNode> devices = window_.display().devices;

  window_.closeWindow();
  rig_.refuseDeviceQuery();
  window_.showWindow();
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_EQ(window_.display().devices, devices);
  EXPECT_EQ(window_.display().tab, "init");
  EXPECT_EQ(window_.display().selectedDevice, -1);
  EXPECT_EQ(window_.display().selectedKind, -1);
  EXPECT_EQ(table("desktop"), ImportKindTable());
  EXPECT_TRUE(window_.itemList("desktop").isEmpty());
  EXPECT_FALSE(window_.display().importEnabled);
  window_.importButtonAction();
  EXPECT_TRUE(imports_.isEmpty());

  // The kept list still serves.
  choose(kOfficePC, "desktop");
  EXPECT_EQ(table("desktop").rows.size(), 1);
}

// Alerts that run the work posted to the main queue while they are up, as a real alert's own
// event loop does, and then answer as the rig's.
class LoopingAlerts : public Alerts {
 public:
  explicit LoopingAlerts(RestoreTestCloud& rig) : rig_(rig) {}
  int runModal(const AlertRequest& request) override {
    rig_.shell().mainQueue().drain();
    return rig_.alerts().runModal(request);
  }

 private:
  RestoreTestCloud& rig_;
};

// The status menu shows the window and turns its outline off while it searches. When the
// window's own device query fails, the search's answer may run inside that alert: the outline
// still ends on.
TEST_F(ImportWinControllerTest, TheMenuSearchTurnsTheOutlineOnThoughTheWindowsQueryFails) {
  rig_.addDevice(kOfficePC, "Office PC", "w");
  rig_.putFolder(kindFolder(kOfficePC, "desktop") + "20240101000000_m_0000_App_1.0");
  const auto window = std::make_shared<ImportWinController>([](const QUrl&) { return true; });
  StatusMenuWindows windows;
  windows.importWindow = window;
  const auto state = std::make_shared<DelegateState>();
  state->onlineFlag = true;
  StatusMenuController menu(state, StatusDisplay::none(), windows, [](const QUrl&) { return true; });
  const std::shared_ptr<Alerts> recording = Alerts::current();
  Alerts::setCurrent(std::make_shared<LoopingAlerts>(rig_));
  const auto restoreAlerts = qScopeGuard([&] { Alerts::setCurrent(recording); });

  menu.items().importBackup->trigger();
  Dispatch::waitForGlobalQueue();  // the menu's own query answered, its answers posted
  rig_.refuseDeviceQuery();
  rig_.settle();
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(window->view().visible);
  EXPECT_TRUE(window->display().outlineEnabled);
}

TEST_F(ImportWinControllerTest, AKindTabListsTheItemsNewestFirstAndSkipsMalformedNames) {
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  rig_.addDevice(kTablet, "Tablet", "i");
  rig_.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark}, {}, false);
  const QString bookmarks = kindFolder(kStudioMac, "browser_bookmark");
  const QStringList exported = rig_.cloudNames(bookmarks);
  ASSERT_EQ(exported.size(), 1);
  const QString newest = exported[0].chopped(1);
  rig_.putFile(bookmarks + "20200101120000_a_0000_Google Chrome_99.0/export.json", "{}");
  rig_.putFolder(bookmarks + "short_name");
  rig_.putFolder(bookmarks + "20200101120000_a_0000_Firefox");
  rig_.putFile(bookmarks + "20210101120000_m_0000_Safari_17.0", "a file, not an item");
  rig_.putFile(bookmarks + "20210601120000_m_0000_Safari_17.1/export.json", "{}");

  choose(kStudioMac, "browserBookmark");
  EXPECT_EQ(window_.display().tab, "browserBookmark");
  EXPECT_EQ(table("browserBookmark").rows,
            (QList<ImportItemRow>{rowOf(newest), rowOf("20210601120000_m_0000_Safari_17.1"),
                                  rowOf("20200101120000_a_0000_Google Chrome_99.0")}));
  EXPECT_EQ(rowOf(newest).kind, "手動");
  EXPECT_EQ(window_.itemList("browserBookmark")[0].path, bookmarks + newest);
  EXPECT_EQ(table("browserBookmark").radioIndex, -1);
  EXPECT_TRUE(window_.display().page.isEmpty());
  EXPECT_TRUE(rig_.log().contains("skipped import item:" + bookmarks + "short_name"));
  EXPECT_TRUE(rig_.log().contains("skipped import item:" + bookmarks + "20200101120000_a_0000_Firefox"));
  EXPECT_TRUE(newAlerts().isEmpty());

  // A kind that was never exported: its folder is made and the page says so.
  choose(kStudioMac, "addressBook");
  EXPECT_EQ(window_.display().tab, "addressBook");
  EXPECT_TRUE(table("addressBook").rows.isEmpty());
  EXPECT_EQ(window_.display().page, localized("noBackupMessageText"));
  EXPECT_TRUE(rig_.cloudNames("/Settings/" + kStudioMac + "/import").contains("contact_addressbook/"));
  // A device that never exported anything gets its folders too.
  choose(kTablet, "browserBookmark");
  EXPECT_EQ(rig_.cloudNames("/Settings/" + kTablet + "/import"), QStringList{"browser_bookmark/"});
  EXPECT_EQ(window_.display().page, localized("noBackupMessageText"));
  EXPECT_TRUE(newAlerts().isEmpty());

  // A failed listing is reported and leaves the tab empty.
  choose(kStudioMac, "browserBookmark");
  window_.radioButtonAction("browserBookmark", 0);
  rig_.failDownloadsUnder(bookmarks.chopped(1));
  choose(kStudioMac, "browserBookmark");
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(rig_.log().contains("[M-20000]Failed:Storage::getList["));
  EXPECT_TRUE(table("browserBookmark").rows.isEmpty());
  EXPECT_EQ(table("browserBookmark").radioIndex, -1);
  EXPECT_FALSE(window_.display().importEnabled);
}

TEST_F(ImportWinControllerTest, TheRadioIndexAloneChoosesWhatTheButtonImports) {
  rig_.addDevice(kOfficePC, "Office PC", "w");
  const struct {
    const char* key;
    const char* folder;
    KCSettingType type;
  } kinds[] = {
      {"browserBookmark", "browser_bookmark", KCSettingTypeBrowserBookmark},
      {"WiFi", "network_wifi", KCSettingTypeNetworkWiFi},
      {"addressBook", "contact_addressbook", KCSettingTypeAddressbook},
      {"desktop", "desktop", KCSettingTypeDesktop},
  };
  for (const auto& kind : kinds) {
    rig_.putFolder(kindFolder(kOfficePC, kind.folder) + "20240101000000_m_0000_App_1.0");
    rig_.putFolder(kindFolder(kOfficePC, kind.folder) + "20240201000000_a_0000_App_2.0");
  }
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.key);
    choose(kOfficePC, kind.key);
    EXPECT_FALSE(window_.display().importEnabled);
    // Selecting a row previews it only.
    window_.tableViewSelectionDidChange(kind.key, 0);
    EXPECT_FALSE(window_.display().importEnabled);
    window_.importButtonAction();
    EXPECT_TRUE(imports_.isEmpty());

    window_.radioButtonAction(kind.key, 1);
    EXPECT_TRUE(window_.display().importEnabled);
    window_.importButtonAction();
    ASSERT_EQ(imports_.size(), 1);
    EXPECT_EQ(imports_[0].itemPath, kindFolder(kOfficePC, kind.folder) + "20240101000000_m_0000_App_1.0");
    EXPECT_EQ(imports_[0].settingType, kind.type);
    imports_.clear();
    window_.radioButtonAction(kind.key, 2);  // no such row
    EXPECT_EQ(window_.radioIndex(kind.key), 1);
  }

  // The device's own row shows "init": nothing to import there.
  window_.outlineViewSelectionDidChange(1, -1);
  EXPECT_EQ(window_.display().tab, "init");
  EXPECT_FALSE(window_.display().importEnabled);
  // Back on a kind its tab is filled again, with nothing chosen.
  choose(kOfficePC, "desktop");
  EXPECT_EQ(window_.radioIndex("desktop"), -1);
  EXPECT_FALSE(window_.display().importEnabled);
}

TEST_F(ImportWinControllerTest, ReSortingKeepsTheSelectedAndTheChosenRecord) {
  rig_.addDevice(kOfficePC, "Office PC", "w");
  const QString folder = kindFolder(kOfficePC, "browser_bookmark");
  for (const char* name : {"20240101000000_m_0000_Safari_17.0", "20240301000000_a_0000_Firefox_121.0",
                           "20240201000000_m_0000_Chrome_120.0"})
    rig_.putFolder(folder + name);
  choose(kOfficePC, "browserBookmark");
  ASSERT_EQ(window_.itemList("browserBookmark")[1].application, "Chrome");
  window_.tableViewSelectionDidChange("browserBookmark", 1);  // Chrome
  window_.radioButtonAction("browserBookmark", 2);            // Safari

  window_.sortDescriptorsDidChange("browserBookmark", ImportItemColumn::application, Qt::AscendingOrder);
  const ImportKindTable& shown = table("browserBookmark");
  EXPECT_EQ(shown.rows[0].application, "Chrome");
  EXPECT_EQ(shown.rows[2].application, "Safari");
  EXPECT_EQ(shown.sortColumn, ImportItemColumn::application);
  EXPECT_EQ(shown.sortOrder, Qt::AscendingOrder);
  EXPECT_EQ(shown.selectedRow, 0);
  EXPECT_EQ(shown.radioIndex, 2);
  window_.importButtonAction();
  ASSERT_EQ(imports_.size(), 1);
  EXPECT_EQ(imports_[0].itemPath, folder + "20240101000000_m_0000_Safari_17.0");

  // Without a selection none is kept; the choice still follows its record.
  window_.tableViewSelectionDidChange("browserBookmark", -1);
  window_.sortDescriptorsDidChange("browserBookmark", ImportItemColumn::date, Qt::AscendingOrder);
  EXPECT_EQ(table("browserBookmark").selectedRow, -1);
  EXPECT_EQ(table("browserBookmark").rows[0].application, "Safari");
  EXPECT_EQ(table("browserBookmark").radioIndex, 0);
}

TEST_F(ImportWinControllerTest, ThePreviewShowsTheReportPageAndLeavesNoTemporaryFile) {
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  rig_.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark}, {}, false);
  const QString folder = kindFolder(kStudioMac, "browser_bookmark");
  const QString exported = folder + rig_.cloudNames(folder)[0].chopped(1);
  const QByteArray page = rig_.cloudFile(exported + "/display.html");
  ASSERT_TRUE(page.contains("<html")) << page.constData();
  rig_.putFile(folder + "20200101000000_m_0000_Firefox_100.0/export.json", "{}");
  rig_.putFile(folder + "20190101000000_m_0000_Firefox_99.0/display.html", "<p>broken \xff\xfe</p>");
  rig_.putFile(folder + "20180101000000_m_0000_Firefox_98.0/display.html", "<p>unreachable</p>");
  rig_.putFile(folder + "20170101000000_m_0000_Firefox_97.0/display.html", QByteArray((64 << 20) + 1, ' '));
  const QStringList temporaryBefore = temporaryFolder();
  choose(kStudioMac, "browserBookmark");
  ASSERT_EQ(window_.itemList("browserBookmark").size(), 5);

  window_.tableViewSelectionDidChange("browserBookmark", 0);
  EXPECT_EQ(window_.display().page, QString::fromUtf8(page));
  EXPECT_EQ(table("browserBookmark").selectedRow, 0);
  EXPECT_EQ(temporaryFolder(), temporaryBefore);

  // An item without a page shows nothing (not the page of the row before) and no error.
  window_.tableViewSelectionDidChange("browserBookmark", 1);
  EXPECT_TRUE(window_.display().page.isEmpty());
  EXPECT_TRUE(newAlerts().isEmpty());

  // A page that is not UTF-8 and a page that does not download are reported; no file stays.
  window_.tableViewSelectionDidChange("browserBookmark", 2);
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(rig_.log().contains("[M-20000]Failed:NSString::stringWithContentsOfFile:encoding:error:["));
  EXPECT_TRUE(window_.display().page.isEmpty());
  rig_.failDownloadsUnder(folder + "20180101000000_m_0000_Firefox_98.0/display.html");
  window_.tableViewSelectionDidChange("browserBookmark", 3);
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(rig_.log().contains(
      "[M-20000]Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:["));
  EXPECT_TRUE(window_.display().page.isEmpty());
  // A page larger than any export writes is not fetched.
  window_.tableViewSelectionDidChange("browserBookmark", 4);
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(rig_.log().contains("[M-20000]Failed:display.html of 671088"));
  EXPECT_TRUE(window_.display().page.isEmpty());
  // A folder that does not list.
  rig_.failDownloadsUnder(exported);
  window_.tableViewSelectionDidChange("browserBookmark", 0);
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(window_.display().page.isEmpty());
  EXPECT_EQ(temporaryFolder(), temporaryBefore);

  // Without a temporary folder the page cannot be fetched.
  rig_.clearFaults();
  const QString notAFolder = rig_.home().path("not-a-folder");
  ASSERT_TRUE(QFile(notAFolder).open(QIODevice::WriteOnly));
  const QByteArray temporary = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(notAFolder));
  window_.tableViewSelectionDidChange("browserBookmark", 0);
  temporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temporary);
  EXPECT_EQ(newAlerts(), QStringList{kLoadAlert});
  EXPECT_TRUE(rig_.log().contains("[M-20000]Failed:temporaryFile"));
  EXPECT_TRUE(window_.display().page.isEmpty());

  // Choosing in the outline and closing the window empty the page.
  window_.tableViewSelectionDidChange("browserBookmark", 0);
  EXPECT_FALSE(window_.display().page.isEmpty());
  window_.closeWindow();
  EXPECT_TRUE(window_.display().page.isEmpty());
}

// The time of a row, as its report page tells it: "yyyy/MM/dd HH:mm".
QString toTheMinute(const ImportItemRow& row) { return row.date.left(16); }

// A row and its preview tell one time: the page of an item this computer exported names the time
// the list shows, and so do the pages of the demo account's devices, which were written in UTC, on
// a computer in UTC (the list shows the item's time in this computer's zone).
TEST_F(ImportWinControllerTest, TheListAndThePreviewTellOneTime) {
  rig_.addDevice(kStudioMac, "Studio Mac", "m");
  rig_.makeBackup(kStudioMac, {KCSettingTypeBrowserBookmark}, {}, false);
  choose(kStudioMac, "browserBookmark");
  window_.tableViewSelectionDidChange("browserBookmark", 0);
  ASSERT_EQ(table("browserBookmark").rows.size(), 1);
  EXPECT_TRUE(window_.display().page.contains(toTheMinute(table("browserBookmark").rows[0])))
      << qPrintable(table("browserBookmark").rows[0].date);
  window_.closeWindow();

  const QByteArray zone = qgetenv("TZ");
  const auto restoreZone = qScopeGuard([&] {
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    tzset();
  });
  qputenv("TZ", "UTC");
  tzset();
  ASSERT_EQ(fakecloud::SeedDemoContent(rig_.model(), fakecloud::AccountProfile().secretKey), std::nullopt);
  rig_.addDevice(fakecloud::kDemoMacId, fakecloud::kDemoMacName, "m");
  rig_.addDevice(fakecloud::kDemoWindowsId, fakecloud::kDemoWindowsName, "w");
  rig_.addDevice(fakecloud::kDemoAndroidId, fakecloud::kDemoAndroidName, "a");
  window_.showWindow();
  int previews = 0;
  for (const ImportDevice& device : window_.deviceList()) {
    if (device.deviceID != fakecloud::kDemoWindowsId && device.deviceID != fakecloud::kDemoAndroidId &&
        device.deviceID != fakecloud::kDemoMacId)
      continue;
    for (const Properties::Item& kind : device.children) {
      choose(device.deviceID, kind.key);
      for (int row = 0; row < table(kind.key).rows.size(); ++row) {
        SCOPED_TRACE((device.deviceID + ' ' + kind.key).toStdString());
        window_.tableViewSelectionDidChange(kind.key, row);
        const ImportItemRow shown = table(kind.key).rows[row];
        EXPECT_TRUE(window_.display().page.contains("<p class=\"origin\">" + toTheMinute(shown)))
            << qPrintable(shown.date);
        ++previews;
      }
    }
  }
  EXPECT_EQ(previews, 9) << "the Studio Mac's two items, the Office PC's four, the Pocket Phone's three";
  EXPECT_TRUE(newAlerts().isEmpty());
}

TEST_F(ImportWinControllerTest, OnlyWebLinksWithAHostReachTheOpener) {
  window_.linkClicked(QUrl("https://example.org/bookmark"));
  window_.linkClicked(QUrl("file:///etc/passwd"));
  window_.linkClicked(QUrl("javascript:alert(1)"));
  window_.linkClicked(QUrl("page.html"));
  EXPECT_EQ(opened_, QList<QUrl>{QUrl("https://example.org/bookmark")});
  EXPECT_TRUE(rig_.log().contains("ignored link:file:///etc/passwd"));
}

}  // namespace
}  // namespace kc
