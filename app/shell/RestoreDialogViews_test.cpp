// The restore's three dialogs on the offscreen platform: the confirmation's two answers, the
// progress window's fields and its Stop, which asks first and reaches the run once, and the result
// table with its OK.
#include "RestoreDialogViews.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "Alerts.h"
#include "Bundle.h"
#include "ProgressWindowView.h"
#include "QtTestPrinters.h"
#include "ResultDialog.h"
#include "TestEnvironment.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

class RestoreDialogViewsTest : public ::testing::Test {
 protected:
  ~RestoreDialogViewsTest() override {
    alerts_->uninstall();
    Bundle::resetMainBundle();
  }
  // Runs `action` once the dialog's loop is up.
  static void whenShown(QDialog& dialog, std::function<void()> action) {
    QTimer::singleShot(0, &dialog, [&dialog, action] {
      EXPECT_TRUE(dialog.isVisible());
      action();
    });
  }

  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  QApplication& app_ = testing::offscreenApplication();
  const std::shared_ptr<ScriptedAlerts> alerts_ = ScriptedAlerts::install();
};

TEST_F(RestoreDialogViewsTest, TheConfirmationAnswersRestoreOrCancel) {
  RestoreConfirmWinController controller;
  RestoreConfirmDialog dialog(controller);
  EXPECT_EQ(controller.session(), &dialog);

  whenShown(dialog, [&] { dialog.restoreButton()->click(); });
  EXPECT_EQ(controller.showDialog(), 1);
  EXPECT_FALSE(dialog.isVisible());
  whenShown(dialog, [&] { dialog.cancelButton()->click(); });
  EXPECT_EQ(controller.showDialog(), 0);
  whenShown(dialog, [&] { dialog.reject(); });
  EXPECT_EQ(controller.showDialog(), 0);
}

// Stop asks first: "no" goes on, "yes" tells the run once and disables Stop; a Stop after the run
// ended asks nothing and tells nobody.
TEST_F(RestoreDialogViewsTest, TheProgressWindowShowsTheRunAndItsStopAsksFirst) {
  ProgressWinController controller(QStringLiteral("restoreStopConfirmMessage"));
  ProgressWindowView view(controller, kRestoreProgressParts);
  int stops = 0;
  controller.prepare(
      {.title = "Restore", .titleText = "Restoring settings", .progressText = "Backing up", .busy = true});
  controller.showModalRun([&] { ++stops; });
  EXPECT_TRUE(view.isVisible());
  EXPECT_TRUE(view.isModal());
  EXPECT_EQ(view.windowTitle(), "Restore");
  EXPECT_EQ(view.titleText()->text(), "Restoring settings");
  EXPECT_EQ(view.progressText()->text(), "Backing up");
  EXPECT_EQ(view.progress()->maximum(), 0);  // busy
  controller.setProgressText("Downloading(1/2)");
  EXPECT_EQ(view.progressText()->text(), "Downloading(1/2)");

  alerts_->answerNext(Alerts::kAlternateButton);
  view.cancelButton()->click();
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(view.cancelButton()->isEnabled());
  view.reject();  // the close box: answered "yes" by default
  view.cancelButton()->click();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(view.cancelButton()->isEnabled());
  EXPECT_EQ(testing::alertKeys(*alerts_),
            QStringList(2, "confirmDialogTitle/restoreStopConfirmMessage/yes/no"));

  controller.hideModalRun();
  EXPECT_FALSE(view.isVisible());
  EXPECT_FALSE(controller.view().display.busy);
  EXPECT_EQ(view.progress()->maximum(), 100);
  controller.cancelAction();
  EXPECT_EQ(alerts_->shown().size(), 2u);
  EXPECT_EQ(stops, 1);
}

TEST_F(RestoreDialogViewsTest, TheResultTableShowsTheRowsUntilOK) {
  ResultWinController controller;
  ResultDialog dialog(controller, kRestoreResultTitles);
  controller.setResultList({{"Bookmarks(Firefox)", "Succeeded"}, {"Address book", "Failed（ダウンロード）"}});
  ASSERT_EQ(dialog.tableView()->rowCount(), 2);
  EXPECT_EQ(dialog.tableView()->item(0, 0)->text(), "Bookmarks(Firefox)");
  EXPECT_EQ(dialog.tableView()->item(1, 1)->text(), "Failed（ダウンロード）");
  EXPECT_EQ(controller.objectValue("otherColumn", 0), "");

  whenShown(dialog, [&] { dialog.okButton()->click(); });
  EXPECT_EQ(controller.showDialog(), 1);
  EXPECT_FALSE(dialog.isVisible());
  controller.setResultList({});
  EXPECT_EQ(dialog.tableView()->rowCount(), 0);
}

// A failure's reason is what tells the user what to do: a long one is shown whole, wrapped in a
// row tall enough for all its lines, and as the cell's tooltip; never cut short with "…".
TEST_F(RestoreDialogViewsTest, ALongReasonIsShownWhole) {
  const QString reason =
      "Failed: the backup folder /tmp/kestrum-backup-of-this-computer/settings/browser/bookmarks could "
      "not be emptied. Check its permissions and back up again.";
  ResultWinController controller;
  ResultDialog dialog(controller, kBackupResultTitles);
  controller.setResultList({{"Bookmarks(Firefox)", reason}, {"Address book", "Succeeded"}});
  dialog.show();
  QTableWidget& table = *dialog.tableView();
  const QTableWidgetItem& cell = *table.item(0, 1);
  EXPECT_EQ(cell.text(), reason);
  EXPECT_EQ(cell.toolTip(), reason);
  EXPECT_EQ(table.textElideMode(), Qt::ElideNone);
  EXPECT_TRUE(table.wordWrap());
  const int width = table.columnWidth(1);
  ASSERT_GT(table.fontMetrics().horizontalAdvance(reason), width) << "the text needs more than one line";
  const int needed = table.fontMetrics()
                         .boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap | Qt::TextWrapAnywhere, reason)
                         .height();
  EXPECT_GE(table.rowHeight(0), needed);
  EXPECT_LT(table.rowHeight(1), needed);
}

}  // namespace
}  // namespace kc
