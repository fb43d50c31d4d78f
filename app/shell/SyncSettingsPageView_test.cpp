// The file sync page's widgets over the page of an account of the fake service: what they show
// of the page, and the user's changes reaching it; the default sync folder dialog's fields and OK.
#include "SyncSettingsPageView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "DefaultSyncFolderDialog.h"
#include "Paths.h"
#include "QtTestPrinters.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/SyncSettingsPageRig.h"

namespace kc {
namespace {

using testing::SyncSettingsPageRig;

// Reads a row as "[x] path" or "[ ] path". Both cells are dereferenced, so it relies on refresh()
// having created the items for each row.
QStringList tableRows(const QTableWidget& table) {
  QStringList rows;
  for (int row = 0; row < table.rowCount(); ++row)
    rows.append((table.item(row, SyncSettingsPageView::kCheckColumnIndex)->checkState() == Qt::Checked
                     ? "[x] "
                     : "[ ] ") +
                table.item(row, SyncSettingsPageView::kPathColumnIndex)->text());
  return rows;
}

class SyncSettingsPageViewTest : public ::testing::Test {
 protected:
  // Qt needs a QApplication before the first widget is made; as a fixture member it is obtained
  // before the test body runs.
  QApplication& app_ = testing::offscreenApplication();
};

// Follows one view through showing, editing and removing, so the later steps depend on the state
// the earlier ones leave.
TEST_F(SyncSettingsPageViewTest, TheWidgetsShowThePageAndHandTheUsersChangesToIt) {
  SyncSettingsPageRig rig(2, {{"music", "disable"}, {"sync_startup", "disable"}}, {"Foo", "Bar"});
  SyncSettingsPageView view(rig.page);
  // isVisible() is true only when the parents are shown too, so the checks on the Photos box need
  // the window shown.
  view.show();

  EXPECT_TRUE(view.startAtLaunchBox()->isHidden());
  EXPECT_TRUE(view.folderBox(3)->isHidden());
  EXPECT_TRUE(view.folderBox(1)->isVisible());
  EXPECT_TRUE(view.folderBox(1)->isChecked());
  EXPECT_EQ(view.intervalPopup()->currentData().toInt(), 60);
  EXPECT_EQ(tableRows(*view.userPathTable()),
            (QStringList{"[x] " + rig.home("Foo"), "[x] " + rig.home("Bar")}));
  EXPECT_FALSE(view.deleteUserFolderButton()->isEnabled());

  view.folderBox(1)->click();
  EXPECT_FALSE(SyncSettingsPageRig::defaults().boolForKey("syncPhotos"));
  // Setting the index from code would not emit activated, so the signal is sent by hand, as if the
  // user had picked 120.
  emit view.intervalPopup()->activated(view.intervalPopup()->findData(120));
  EXPECT_EQ(SyncSettingsPageRig::defaults().integerForKey("syncInterval"), 120);

  // The change comes from outside refresh(), so signals are not blocked and it takes the same path
  // as the user's click on the check box.
  view.userPathTable()->item(1, SyncSettingsPageView::kCheckColumnIndex)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(rig.page.display().userFolders[1].checked, false);
  EXPECT_EQ(rig.storedPaths(), (QStringList{rig.home("Foo") + " 1", rig.home("Bar") + " 0"}));
  EXPECT_EQ(tableRows(*view.userPathTable()),
            (QStringList{"[x] " + rig.home("Foo"), "[ ] " + rig.home("Bar")}));

  view.userPathTable()->selectRow(0);
  EXPECT_TRUE(view.deleteUserFolderButton()->isEnabled());
  view.deleteUserFolderButton()->click();
  // Bar moves up from row 1 to row 0 and keeps its unchecked state, and the selection does not
  // pass on to it.
  EXPECT_EQ(tableRows(*view.userPathTable()), QStringList{"[ ] " + rig.home("Bar")});
  EXPECT_FALSE(view.deleteUserFolderButton()->isEnabled());
}

TEST_F(SyncSettingsPageViewTest, TheGroupsHideWhenTheBaseSettingsLeaveThemNothing) {
  SyncSettingsPageRig rig(2, {{"document", "disable"},
                              {"photo", "disable"},
                              {"music", "disable"},
                              {"animation", "disable"},
                              {"desktop", "disable"},
                              {"folder", "disable"}});
  SyncSettingsPageView view(rig.page);
  // The view is not shown in this test, so isVisible() would be false in either case; isHidden()
  // tells whether the group itself was hidden.
  EXPECT_TRUE(view.syncBox()->isHidden());
  EXPECT_TRUE(view.userPathBox()->isHidden());
}

TEST_F(SyncSettingsPageViewTest, TheDialogShowsTheFoldersUntilOKOrItsCloseBox) {
  SyncSettingsPageRig rig(2);
  SyncSettingsPageView view(rig.page);
  DefaultSyncFolderDialog& dialog = *view.defaultSyncFolderDialog();
  EXPECT_EQ(rig.page.defaultSyncFolderWinController().session(), &dialog);

  // The click below does not return while the dialog is open, so the checks and the OK click are
  // queued first and run inside the dialog's own event loop.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_TRUE(dialog.isVisible());
    QStringList shown;
    for (const QLineEdit* field : dialog.pathFields()) shown.append(field->text());
    EXPECT_EQ(shown.first(), Paths::homeDirectory() + "/Sync");
    // The fields have a fixed order, with Sync first and the Pictures folder at index 3.
    EXPECT_EQ(shown[3], Paths::userFolder(Paths::UserFolder::Pictures));
    dialog.okButton()->click();
  });
  view.confirmDefaultSyncFolderButton()->click();
  EXPECT_FALSE(dialog.isVisible());

  // Queued ahead of showDialog() for the same reason; reject() is what closing the window calls.
  QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
  EXPECT_EQ(rig.page.defaultSyncFolderWinController().showDialog(), 0) << "the close box is OK";
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace kc
