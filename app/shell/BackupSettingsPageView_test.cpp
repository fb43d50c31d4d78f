// The backup page's widgets and the manual backup's dialogs offscreen: what they show of their
// controllers and what they hand back.
#include "BackupSettingsPageView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "Bundle.h"
#include "DelegateState.h"
#include "ProgressWindowView.h"
#include "QtTestPrinters.h"
#include "ResultDialog.h"
#include "testsupport/RestoreTestCloud.h"
#include "testsupport/SettingServicesInScope.h"

namespace kc {
namespace {

using testing::RestoreTestCloud;

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

class BackupSettingsPageViewTest : public ::testing::Test {
 protected:
  BackupSettingsPageViewTest() {
    for (const char* key : {"backupBasic", "backupBrowser", "backupMail", "backupNetwork",
                            "backupAddressbook", "backupApplication", "backupiTunes"})
      defaults().setBool(false, key);
    defaults().setBool(true, "backupNetwork");
    cloud_.setBaseSetting("i_tunes", "disable");
    page_->awakeFromNib();
    page_->updateToolbar();
  }

  RestoreTestCloud cloud_;
  const std::shared_ptr<BackupSettingsPage> page_ =
      BackupSettingsPage::make(std::make_shared<DelegateState>());
  BackupSettingsPageView view_{*page_};
};

TEST_F(BackupSettingsPageViewTest, TheControlsShowThePageAndHandChangesBack) {
  QListWidget& list = *view_.backupListTableView();
  ASSERT_EQ(list.count(), 6);
  EXPECT_EQ(list.item(3)->text(), "Network");
  EXPECT_EQ(list.item(3)->checkState(), Qt::Checked);
  EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(view_.backupCheckButton()->isChecked());
  EXPECT_EQ(view_.backupIntervalTextField()->text(), "24");
  EXPECT_EQ(view_.lastAutoBackupDateTextField()->text(), "--");
  EXPECT_TRUE(view_.backupNowButton()->isEnabled());

  list.item(3)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(defaults().boolForKey("backupNetwork"));
  EXPECT_FALSE(view_.backupNowButton()->isEnabled());
  list.item(1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(defaults().boolForKey("backupBrowser"));
  EXPECT_TRUE(view_.backupNowButton()->isEnabled());

  view_.backupCheckButton()->click();
  EXPECT_FALSE(defaults().boolForKey("backupFlag"));
  // The field's action runs when its editing ends; a refused value is replaced by the stored one.
  view_.backupIntervalTextField()->setText("11");
  emit view_.backupIntervalTextField()->editingFinished();
  EXPECT_EQ(view_.backupIntervalTextField()->text(), "24");
  view_.backupIntervalTextField()->setText("48");
  emit view_.backupIntervalTextField()->editingFinished();
  EXPECT_EQ(defaults().stringForKey("backupInterval"), "48");
  EXPECT_EQ(cloud_.alertKeys(), QStringList({"errorDialogTitle/backupIntervalInputMessage/ok"}));
}

// A kind this computer cannot back up shows greyed and unchecked with its reason, in the text and
// as the tooltip.
TEST_F(BackupSettingsPageViewTest, AnUnavailableKindShowsGreyedWithItsReason) {
  const testing::NoSettingServices noServices;
  page_->updateToolbar();
  QListWidget& list = *view_.backupListTableView();
  const QListWidgetItem& network = *list.item(3);
  const QString reason = localized("backupNoNetworkServiceMessage");
  EXPECT_EQ(network.text(), localized("backupItemUnavailableFormat").arg("Network", reason));
  EXPECT_TRUE(network.text().contains(reason));
  EXPECT_EQ(network.toolTip(), reason);
  EXPECT_EQ(network.checkState(), Qt::Unchecked);
  EXPECT_FALSE(network.flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(list.item(1)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(list.item(1)->toolTip().isEmpty());
  EXPECT_FALSE(view_.backupNowButton()->isEnabled());
  EXPECT_TRUE(defaults().boolForKey("backupNetwork"));
}

// The panel: a busy bar and the text while a run shows it, Stop asking first; the result dialog:
// one row with its type and result, OK ending it.
TEST_F(BackupSettingsPageViewTest, TheProgressAndResultDialogs) {
  ProgressWinController& progress = page_->manualBackup().backupProgressWinController();
  ProgressWindowView& panel = view_.progressDialog();
  int stops = 0;
  progress.prepare({.busy = true});
  progress.showModalRun([&] { ++stops; });
  progress.setProgressText("Backing up settings (1/4)");
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.progress()->maximum(), 0);  // busy
  EXPECT_EQ(panel.progressText()->text(), "Backing up settings (1/4)");
  cloud_.alerts().answerNext(Alerts::kAlternateButton);
  panel.cancelButton()->click();
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(panel.cancelButton()->isEnabled());
  panel.reject();  // the close box: Stop, answered "yes"
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(panel.cancelButton()->isEnabled());
  progress.hideModalRun();
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.progress()->maximum(), 100);

  ResultWinController& result = page_->manualBackup().backupResultWinController();
  ResultDialog& dialog = view_.resultDialog();
  result.setResultList({{"Bookmarks(Firefox)", "Succeeded"}});
  ASSERT_EQ(dialog.tableView()->rowCount(), 1);
  EXPECT_EQ(dialog.tableView()->item(0, 0)->text(), "Bookmarks(Firefox)");
  EXPECT_EQ(dialog.tableView()->item(0, 1)->text(), "Succeeded");
  EXPECT_EQ(result.objectValue("otherColumn", 0), "");
  QMetaObject::invokeMethod(dialog.okButton(), &QPushButton::click, Qt::QueuedConnection);
  EXPECT_EQ(result.showDialog(), 1);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace kc
