// The preferences window's widgets over its controller, offscreen, on an account of the fake
// service through the scripted HTTP backend: the toolbar and the page stack, the controls the
// user changes, and a text field being edited when the window closes, on its own pages and on the
// real backup page.
#include "PreferenceWindowView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>

#include "BackupSettingsPageView.h"
#include "MorvaneStorage.h"
#include "QtTestPrinters.h"
#include "Server.h"
#include "testsupport/PreferenceTestCloud.h"

namespace kc {
namespace {

using testing::PreferenceTestCloud;

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

QStringList toolbarItems(const QToolBar& toolbar) {
  QStringList names;
  for (const QAction* item : toolbar.actions()) names.append(item->objectName());
  return names;
}

class PreferenceWindowViewTest : public ::testing::Test {
 protected:
  PreferenceTestCloud rig_{MorvaneStorage::kStorageType};
  QLabel* const syncPage_ = new QLabel("file sync");
  QLabel* const backupPage_ = new QLabel("backup");
  PreferenceWindowView view_{rig_.window, syncPage_, backupPage_};
};

TEST_F(PreferenceWindowViewTest, TheToolbarShowsThePagesItemsInOrderAndSwitchesThePages) {
  EXPECT_EQ(view_.pages()->widget(kFileSyncTag), syncPage_);
  EXPECT_EQ(view_.pages()->widget(kBackupTag), backupPage_);
  EXPECT_EQ(view_.pages()->count(), 5);
  EXPECT_EQ(toolbarItems(*view_.toolbar()), (QStringList{"generalToolbarItem", "accountToolbarItem"}));

  rig_.window.updateToolbar();
  EXPECT_EQ(toolbarItems(*view_.toolbar()),
            (QStringList{"generalToolbarItem", "fileSyncToolbarItem", "backupToolbarItem",
                         "bandWidthLimitToolbarItem", "accountToolbarItem"}));
  rig_.setBaseSetting("band_limitation", "disable");
  rig_.window.updateToolbar();
  EXPECT_EQ(toolbarItems(*view_.toolbar()), (QStringList{"generalToolbarItem", "fileSyncToolbarItem",
                                                         "backupToolbarItem", "accountToolbarItem"}));
  EXPECT_TRUE(view_.toolbarItem(kGeneralTag)->isChecked());
  EXPECT_EQ(view_.pages()->currentIndex(), kGeneralTag);

  view_.toolbarItem(kBackupTag)->trigger();
  EXPECT_EQ(view_.pages()->currentWidget(), backupPage_);
  EXPECT_TRUE(view_.toolbarItem(kBackupTag)->isChecked());
  EXPECT_FALSE(view_.toolbarItem(kGeneralTag)->isChecked());
  EXPECT_EQ(rig_.backupPage.calls.last(), "pageSelected");

  EXPECT_EQ(view_.accountTextField()->text(), "--");
  view_.toolbarItem(kAccountTag)->trigger();
  EXPECT_EQ(view_.pages()->currentIndex(), kAccountTag);
  EXPECT_EQ(view_.accountTextField()->text(), testing::ShellTestCloud::kLoginID);
  EXPECT_EQ(view_.cloudPlanTextField()->text(), "Kestrum Cloud 50GB");
}

// The service's texts on the account page are shown as the text they are: a plan name with
// markup draws no markup.
TEST_F(PreferenceWindowViewTest, TheAccountPageShowsTheServicesTextsAsText) {
  const QString plan = "<b>Gold</b><img src=x>";
  rig_.cloud().updateProfile(
      [&](fakecloud::AccountProfile& profile) { profile.cloudPlanName = plan.toStdString(); });
  ASSERT_EQ(Server::sharedInstance().getContractInfo(), std::nullopt);
  view_.toolbarItem(kAccountTag)->trigger();
  EXPECT_EQ(view_.cloudPlanTextField()->text(), plan);
  for (const QLabel* field :
       {view_.accountTextField(), view_.deviceNameTextField(), view_.cloudPlanTextField()})
    EXPECT_EQ(field->textFormat(), Qt::PlainText);
}

// The toolbar's buttons take no keyboard focus: Ctrl with the item's place among those shown.
TEST_F(PreferenceWindowViewTest, CtrlAndTheItemsPlaceChooseAPageFromTheKeyboard) {
  rig_.setBaseSetting("band_limitation", "disable");
  rig_.window.updateToolbar();
  rig_.window.showWindow();
  view_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view_));

  QTest::keyClick(view_.windowHandle(), Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(view_.pages()->currentWidget(), backupPage_);
  QTest::keyClick(view_.windowHandle(), Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(view_.pages()->currentWidget(), syncPage_);
  // The bandwidth page is hidden: the fourth item shown is the account's, and there is no fifth.
  QTest::keyClick(view_.windowHandle(), Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(view_.pages()->currentIndex(), kAccountTag);
  QTest::keyClick(view_.windowHandle(), Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(view_.pages()->currentIndex(), kAccountTag);
}

TEST_F(PreferenceWindowViewTest, TheGeneralPagesBoxesStoreTheirKeys) {
  EXPECT_TRUE(view_.displayDesktopMessageButton()->isChecked());
  view_.displayDesktopMessageButton()->click();
  view_.useMonochromeMenuBarItemButton()->click();
  view_.informationViewButton()->click();
  EXPECT_FALSE(defaults().boolForKey("displayDesktopMessage"));
  EXPECT_TRUE(defaults().boolForKey("useMonochromeIcon"));
  EXPECT_TRUE(defaults().boolForKey("informationView"));
  EXPECT_EQ(rig_.status->calls(), QStringList{"updateMenuItem"});
  view_.launchAtLoginButton()->click();
  EXPECT_TRUE(rig_.window.display().launchAtLogin);
}

// On this backend the download controls are off; the upload field is the one the user edits. The
// window is shown but not active, as after the user turned to another program.
TEST_F(PreferenceWindowViewTest, AFieldBeingEditedWhenTheWindowClosesIsValidatedAndStoredFirst) {
  rig_.window.updateToolbar();
  rig_.window.showWindow();
  ASSERT_FALSE(view_.isActiveWindow());
  view_.toolbarItem(kBandWidthLimitTag)->trigger();
  const PreferenceWindowView::BandLimitWidgets& download = view_.download();
  EXPECT_FALSE(download.value->isEnabled());
  EXPECT_FALSE(download.limit->isEnabled());
  EXPECT_TRUE(download.noLimit->isChecked());
  QLineEdit* const upload = view_.upload().value;
  EXPECT_EQ(upload->text(), "512");
  auto typeInto = [](QLineEdit* field, const char* text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  };

  // A change elsewhere while the user types leaves the typed text alone.
  typeInto(upload, "2048");
  view_.displayDesktopMessageButton()->click();
  EXPECT_EQ(upload->text(), "2048");
  EXPECT_EQ(defaults().stringForKey("uploadBandLimitValue"), "512");

  view_.close();
  EXPECT_FALSE(rig_.window.view().visible);
  EXPECT_EQ(defaults().stringForKey("uploadBandLimitValue"), "2048");
  EXPECT_TRUE(rig_.newAlerts().isEmpty());

  // A value below the floor is refused at the close, and the field shows the stored one again.
  rig_.window.showWindow();
  typeInto(upload, "100");
  view_.close();
  EXPECT_EQ(rig_.newAlerts(), QStringList{"errorDialogTitle/morvaneBandLimitInputErrorMessage/ok"});
  EXPECT_EQ(defaults().stringForKey("uploadBandLimitValue"), "2048");
  EXPECT_EQ(upload->text(), "2048");

  // Return ends the editing: the action runs once, not again at the close, where it would store
  // the field's text over a value stored since.
  rig_.window.showWindow();
  typeInto(upload, "100");
  QTest::keyClick(upload, Qt::Key_Return);
  EXPECT_EQ(rig_.newAlerts(), QStringList{"errorDialogTitle/morvaneBandLimitInputErrorMessage/ok"});
  defaults().setObject(QStringLiteral("4096"), "uploadBandLimitValue");
  view_.close();
  EXPECT_TRUE(rig_.newAlerts().isEmpty());
  EXPECT_EQ(defaults().stringForKey("uploadBandLimitValue"), "4096");

  // The radio pair.
  view_.upload().limit->click();
  EXPECT_TRUE(defaults().boolForKey("uploadBandLimit"));
}

// The backup page's interval field being edited: its action runs once, before the window goes,
// whether the program closes the inactive window (the logout, the quit) or the user closes the
// active one.
TEST(PreferenceWindowViewBackupPageTest, TheBackupPagesFieldBeingEditedIsStoredBeforeTheWindowGoes) {
  PreferenceTestCloud rig(MorvaneStorage::kStorageType);
  const std::shared_ptr<BackupSettingsPage> backupPage = BackupSettingsPage::make(rig.state);
  backupPage->awakeFromNib();
  auto* const backupView = new BackupSettingsPageView(*backupPage);
  PreferenceWindowView view(rig.window, new QLabel("file sync"), backupView);
  QLineEdit* const interval = backupView->backupIntervalTextField();
  // Whether the window was still there at each end of the field's editing.
  QList<bool> endedWhileShown;
  QObject::connect(interval, &QLineEdit::editingFinished,
                   [&] { endedWhileShown.append(rig.window.view().visible); });
  rig.window.updateToolbar();
  auto editInterval = [&](const char* text) {
    rig.window.showWindow();
    view.toolbarItem(kBackupTag)->trigger();
    interval->setFocus();
    interval->selectAll();
    QTest::keyClicks(interval, text);
    endedWhileShown.clear();
  };

  editInterval("48");
  ASSERT_FALSE(view.isActiveWindow());
  rig.window.closeWindow();
  EXPECT_EQ(endedWhileShown, QList<bool>{true});
  EXPECT_EQ(defaults().stringForKey("backupInterval"), "48");
  EXPECT_FALSE(view.isVisible());

  editInterval("11");
  QApplication::setActiveWindow(&view);
  ASSERT_TRUE(interval->hasFocus());
  view.close();
  EXPECT_EQ(endedWhileShown, QList<bool>{true});
  EXPECT_EQ(rig.newAlerts(), QStringList{"errorDialogTitle/backupIntervalInputMessage/ok"});
  EXPECT_EQ(defaults().stringForKey("backupInterval"), "48");
  EXPECT_EQ(interval->text(), "48");
  EXPECT_FALSE(rig.window.view().visible);
}

}  // namespace
}  // namespace kc
