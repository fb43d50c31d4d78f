// The restore window's widgets over its controller, offscreen, against the fake service: what the
// controls show and what the user's clicks reach.
#include "RestoreWindowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "DelegateState.h"
#include "QtTestPrinters.h"
#include "SvgIcon.h"
#include "testsupport/RestoreTestCloud.h"

namespace kc {
namespace {

using testing::RestoreTestCloud;

// Keyboard users start at the device table and go on to its backup, the groups and the buttons with
// Tab; the table does not keep the key to walk its rows.
TEST(RestoreWindowViewTest, TabGoesFromTheDeviceThroughTheBackupsControlsInOrder) {
  RestoreTestCloud rig;
  rig.addDevice("DVSTUDIOMAC01", "Studio Mac", "m");
  rig.putFile("/Settings/DVSTUDIOMAC01/restore/20240301120000_m/route.json",
              R"({"desktop": ["d"], "browser_bookmark": ["b"]})");
  const auto state = std::make_shared<DelegateState>();
  state->onlineFlag = true;
  RestoreWinController controller(state);
  RestoreWindowView view(controller);
  controller.showWindow();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  EXPECT_EQ(QApplication::focusWidget(), view.deviceTable());
  view.deviceTable()->selectRow(1);
  ASSERT_TRUE(view.checkBox(RestoreGroup::browser)->isEnabled());

  const auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
  tab();
  EXPECT_EQ(QApplication::focusWidget(), view.backupPopup());
  EXPECT_EQ(view.deviceTable()->currentRow(), 1);
  tab();
  EXPECT_EQ(QApplication::focusWidget(), view.checkBox(RestoreGroup::basic));
  tab();
  EXPECT_EQ(QApplication::focusWidget(), view.checkBox(RestoreGroup::browser));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(controller.display().browser.checked);
  tab();
  EXPECT_EQ(QApplication::focusWidget(), view.downloadButton());
  tab();
  EXPECT_EQ(QApplication::focusWidget(), view.restoreButton());
  tab();
  EXPECT_EQ(QApplication::focusWidget(), view.cancelButton());
  view.close();
}

TEST(RestoreWindowViewTest, TheControlsFollowTheControllerAndTheClicksReachIt) {
  RestoreTestCloud rig;
  rig.addDevice("DVSTUDIOMAC01", "Studio Mac", "m");
  rig.putFile("/Settings/DVSTUDIOMAC01/restore/20240301120000_m/route.json",
              R"({"browser_bookmark": ["b"], "desktop": []})");
  rig.putFile("/Settings/DVSTUDIOMAC01/restore/20240301110000_a/route.json", R"({"network_wifi": ["w"]})");
  rig.setBaseSetting("network", "disable");
  const auto state = std::make_shared<DelegateState>();
  state->onlineFlag = true;
  RestoreWinController controller(state);
  QList<RestoreRequest> restores;
  controller.setRunActions({[&](const RestoreRequest& request) { restores.append(request); }, {}});
  RestoreWindowView view(controller);
  EXPECT_FALSE(view.isVisible());

  controller.showWindow();
  EXPECT_TRUE(view.isVisible());
  QTableWidget& table = *view.deviceTable();
  ASSERT_EQ(table.rowCount(), 2);
  EXPECT_EQ(table.item(1, 0)->text(), "Studio Mac");
  EXPECT_FALSE(table.item(1, 0)->icon().isNull());
  // Every device kind's icon is a drawing of the bundle.
  for (const char* name : {"icon_67_32", "icon_68_32", "icon_69_32", "icon_70_32"})
    EXPECT_FALSE(bundleSvgIcon(name).pixmap(32).isNull()) << name;
  EXPECT_EQ(view.shownTab(), "init");

  table.selectRow(1);
  EXPECT_EQ(view.shownTab(), "restore");
  EXPECT_EQ(view.backupPopup()->count(), 2);
  EXPECT_EQ(view.backupPopup()->currentIndex(), 0);
  EXPECT_TRUE(view.backupPopup()->isEnabled());
  EXPECT_TRUE(view.checkBox(RestoreGroup::basic)->isEnabled());
  EXPECT_TRUE(view.checkBox(RestoreGroup::browser)->isEnabled());
  EXPECT_TRUE(view.checkBox(RestoreGroup::network)->isHidden());
  EXPECT_FALSE(view.checkBox(RestoreGroup::mail)->isEnabled());
  EXPECT_EQ(view.checkBox(RestoreGroup::mail)->text(), controller.display().mail.title);
  EXPECT_FALSE(view.restoreButton()->isEnabled());

  view.checkBox(RestoreGroup::browser)->click();
  EXPECT_TRUE(controller.display().browser.checked);
  EXPECT_TRUE(view.restoreButton()->isEnabled() && view.downloadButton()->isEnabled());
  view.restoreButton()->click();
  ASSERT_EQ(restores.size(), 1);
  EXPECT_EQ(restores[0].route, (KCRouteFile::Route{{"browser_bookmark", {"b"}}}));
  view.downloadButton()->click();  // no download action handed in: nothing happens

  // The user's choice of the older backup.
  emit view.backupPopup()->activated(1);
  EXPECT_EQ(controller.routeDict(), (KCRouteFile::Route{{"network_wifi", {"w"}}}));
  EXPECT_FALSE(view.checkBox(RestoreGroup::browser)->isChecked());
  EXPECT_FALSE(view.restoreButton()->isEnabled());

  view.cancelButton()->click();
  EXPECT_FALSE(view.isVisible());
  EXPECT_TRUE(controller.reloadFlag());
  controller.showWindow();
  EXPECT_EQ(view.shownTab(), "init");
  view.close();
  EXPECT_FALSE(controller.view().visible);
  EXPECT_TRUE(controller.reloadFlag());
}

// Escape closes the window as its close box does, just opened, with a device chosen and with a
// group ticked, wherever the keyboard is in it; the next opening lists the devices again.
TEST(RestoreWindowViewTest, EscapeClosesTheWindowInEachOfItsStates) {
  RestoreTestCloud rig;
  rig.addDevice("DVSTUDIOMAC01", "Studio Mac", "m");
  rig.putFile("/Settings/DVSTUDIOMAC01/restore/20240301120000_m/route.json",
              R"({"browser_bookmark": ["b"]})");
  const auto state = std::make_shared<DelegateState>();
  state->onlineFlag = true;
  RestoreWinController controller(state);
  RestoreWindowView view(controller);
  const struct {
    const char* state;
    std::function<QWidget*()> prepare;  // the widget the key goes to
  } cases[] = {
      {"just opened", [&]() -> QWidget* { return view.deviceTable(); }},
      {"a device chosen",
       [&]() -> QWidget* {
         view.deviceTable()->selectRow(1);
         return view.backupPopup();
       }},
      {"a group ticked",
       [&]() -> QWidget* {
         view.deviceTable()->selectRow(1);
         view.checkBox(RestoreGroup::browser)->click();
         return view.checkBox(RestoreGroup::browser);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    controller.showWindow();
    ASSERT_TRUE(view.isVisible());
    QWidget* focus = c.prepare();

    QTest::keyClick(focus, Qt::Key_Escape);

    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(controller.view().visible);
    EXPECT_TRUE(controller.reloadFlag());
  }
  // Escape with a modifier is not the close key.
  controller.showWindow();
  QTest::keyClick(view.deviceTable(), Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(view.isVisible());
  view.close();
}

}  // namespace
}  // namespace kc
