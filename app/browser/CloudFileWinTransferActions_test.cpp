// The window's transfer commands as the view reaches them: the Download action and the two entries
// of the Upload action's menu each ask their picker; and the busy mark the transfers set.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "CloudFileWindowMenus.h"

#include "testsupport/TransferRig.h"

namespace kc {
namespace {

using testing::TransferRig;

TEST(CloudFileWinTransferActionsTest, TheActionsAskTheirPickers) {
  TransferRig rig;
  rig.cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  rig.clickSidebar(*window, "/Documents");
  TransferRig::selectName(*window, "a.txt");
  window->validateMenuItems();
  QWidget host;
  const CloudFileWindowMenus menus(*window, host);
  const CloudFileWindowActions& actions = menus.actions();
  ASSERT_TRUE(actions.upload->menu());
  EXPECT_EQ(actions.upload->menu()->actions(), (QList<QAction*>{actions.uploadFiles, actions.uploadFolder}));
  EXPECT_EQ(actions.uploadFiles->text(), "Files…");
  EXPECT_EQ(actions.uploadFolder->text(), "Folder…");

  // Every picker answers as cancelled, so nothing further happens.
  for (QAction* action : {actions.download, actions.uploadFiles, actions.uploadFolder}) {
    const int asked = rig.pickers->asked;
    action->trigger();
    EXPECT_EQ(rig.pickers->asked, asked + 1) << action->text().toStdString();
  }
  EXPECT_TRUE(rig.alertMessages().isEmpty());
}

// The mark picks no image: the status item's own rule does, from the transfer's token.
TEST(CloudFileWinTransferActionsTest, TheBusyMarkMovesTheDelegatesModeAndTheStatusIcon) {
  TransferRig rig;
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  CloudFileWinTransfers& transfers = window->transfers();
  const qsizetype callsBefore = rig.status->calls().size();
  transfers.startUpdateMenuItem();
  EXPECT_TRUE(transfers.isFileAccessFlag());
  EXPECT_EQ(rig.state->fileaccessMode, 1);
  EXPECT_EQ(rig.status->calls().mid(callsBefore), QStringList({"updateMenuTooltip", "updateMenuIcon"}));
  const qsizetype callsStarted = rig.status->calls().size();
  transfers.finishUpdateMenuItem();
  EXPECT_FALSE(transfers.isFileAccessFlag());
  EXPECT_EQ(rig.state->fileaccessMode, 0);
  EXPECT_EQ(rig.status->calls().mid(callsStarted), QStringList({"updateMenuTooltip", "updateMenuIcon"}));
}

}  // namespace
}  // namespace kc
