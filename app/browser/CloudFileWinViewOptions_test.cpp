// A cloud file window's presentation, driven through its controller on an account of the fake
// service: the sort order that keeps the selection, the icon/list tab, the columns and the bars as
// the user's defaults keep them, and the preview pane's command.
#include "CloudFileWinViewOptions.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "QtTestPrinters.h"
#include "UserDefaults.h"
#include "testsupport/CloudFileWindowTest.h"

namespace kc {
namespace {

// Adds nothing to the shared fixture, whose cloud, rig and window the tests below drive; open()
// gives each test the controller it works on.
class CloudFileWinViewOptionsTest : public testing::CloudFileWindowTest {};

TEST_F(CloudFileWinViewOptionsTest, AResortBySizeKeepsTheSelectedItems) {
  // The sizes run against the names: ascending they give b (1000), d (2000), c (3000), a (4000),
  // so a list left in name order cannot pass.
  cloud.putFile("/Documents/a.txt", QByteArray(4000, 'a'));
  cloud.putFile("/Documents/b.txt", QByteArray(1000, 'b'));
  cloud.putFile("/Documents/c.txt", QByteArray(3000, 'c'));
  cloud.putFile("/Documents/d.txt", QByteArray(2000, 'd'));
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");
  selectRows({rowOf("a.txt"), rowOf("b.txt"), rowOf("d.txt")});

  controller.viewOptions().sizeOrderMenuAction();
  // The rows are walked from the top, so the selected names come out in the sorted order b, d, a
  // and not in the order they were selected.
  QStringList order, selected;
  for (int row = 0; row < controller.fileListModel().rowCount(); ++row) {
    const QString name = controller.fileListModel().fileItem(row)->name();
    order.append(name);
    if (controller.fileSelection().isRowSelected(row)) selected.append(name);
  }
  EXPECT_EQ(order, QStringList({"b.txt", "d.txt", "c.txt", "a.txt"}));
  EXPECT_EQ(selected, QStringList({"b.txt", "d.txt", "a.txt"}));
  controller.reloadFileViews();  // as a sync run asks
  EXPECT_EQ(controller.fileSelection().selectedRows().size(), 3) << "a redraw keeps the selection";

  // The order stays for the next listing of the folder.
  controller.parentFileItem()->needUpdate();
  controller.reloadFileViews();
  // Back and then forward leaves the folder and returns to it, so the check below looks at the
  // folder as navigation shows it again.
  controller.navigation().prevButtonAction();
  controller.navigation().nextButtonAction();
  rig.settle();
  // By name a.txt would come first; b.txt, the smallest, shows that the size order was kept.
  EXPECT_EQ(controller.fileListModel().fileItem(0)->name(), "b.txt");
}

TEST_F(CloudFileWinViewOptionsTest, TheViewCommandsStoreWhatTheUserChose) {
  CloudFileWinController& controller = open();
  // The same shared defaults the options write to, so each check reads what a later window would
  // read.
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  EXPECT_EQ(controller.display().fileTab, "listViewTab");
  const struct {
    const char* name;
    std::function<void()> command;
    const char* tab;
  } switches[] = {
      {"icon view menu", [&] { controller.viewOptions().iconViewMenuAction(); }, "iconViewTab"},
      {"list view menu", [&] { controller.viewOptions().listViewMenuAction(); }, "listViewTab"},
      {"pop-up item 0", [&] { controller.viewOptions().viewTypeButtonAction(0); }, "iconViewTab"},
      {"pop-up item 1", [&] { controller.viewOptions().viewTypeButtonAction(1); }, "listViewTab"},
  };
  // The window starts in the list view and the rows alternate icon, list, icon, list. Each command
  // therefore has to change the tab; one that did nothing would leave the previous row's tab and
  // fail.
  for (const auto& s : switches) {
    SCOPED_TRACE(s.name);
    s.command();
    // One choice lives in three places, the stored default, the display and the options' own flag,
    // and the command's check mark has to agree with them.
    EXPECT_EQ(defaults.stringForKey("fileTabView"), s.tab);
    EXPECT_EQ(controller.display().fileTab, s.tab);
    EXPECT_EQ(controller.viewOptions().isIconView(), QString(s.tab) == "iconViewTab");
    EXPECT_EQ(controller.commandState(WindowCommand::IconView).checked,
              controller.viewOptions().isIconView());
  }

  // The first call hides the size column and the second shows it again; the kind column's flag in
  // between shows that a command touches its own column only.
  controller.viewOptions().listViewOptionSizeMenuAction();
  EXPECT_TRUE(controller.display().sizeColumnHidden);
  EXPECT_FALSE(controller.display().kindColumnHidden);
  controller.viewOptions().listViewOptionSizeMenuAction();
  EXPECT_FALSE(controller.display().sizeColumnHidden);

  // Both bars start shown, so one flip hides each and stores false.
  controller.viewOptions().addressbarMenuAction();
  EXPECT_FALSE(controller.viewOptions().showAddressbarFlag());
  EXPECT_FALSE(defaults.boolForKey("showAddressbar"));
  controller.viewOptions().toolbarMenuAction();
  EXPECT_FALSE(defaults.boolForKey("showToolbar"));

  // Built only after both flips, because the bars are read from the defaults at construction; the
  // first window stays open beside it.
  CloudFileWinController second(state, status, application);
  EXPECT_FALSE(second.display().addressbarShown) << "a new window shows the bars as stored";
  EXPECT_FALSE(second.display().toolbarShown);
}

TEST_F(CloudFileWinViewOptionsTest, TheBarsAndThePreviewPaneFollowTheirCommands) {
  CloudFileWinController& controller = open();
  // Returns the optional itself, so a command without a checked state fails against false as well
  // as against true.
  const auto checked = [&](WindowCommand command) { return controller.commandState(command).checked; };
  EXPECT_EQ(checked(WindowCommand::Toolbar), true);
  EXPECT_EQ(checked(WindowCommand::Addressbar), true);
  EXPECT_EQ(checked(WindowCommand::Preview), false);
  EXPECT_EQ(controller.commandState(WindowCommand::PreviewShowHide).titleKey, "showPreviewMenuTitle");

  // Two commands act on the same pane: this one shows it and Preview hides it again. The title
  // names what the next trigger would do, hence "hide" while the pane is shown.
  controller.runCommand(WindowCommand::PreviewShowHide);
  EXPECT_TRUE(controller.display().previewShown);
  EXPECT_EQ(checked(WindowCommand::Preview), true);
  EXPECT_EQ(controller.commandState(WindowCommand::PreviewShowHide).titleKey, "hidePreviewMenuTitle");
  controller.runCommand(WindowCommand::Preview);
  EXPECT_FALSE(controller.display().previewShown);
  EXPECT_EQ(controller.commandState(WindowCommand::PreviewShowHide).titleKey, "showPreviewMenuTitle");

  // Hiding a hidden bar changes nothing; the menu command flips and stores it.
  controller.viewOptions().showAddressbar(false);
  // If this second call flipped the bar instead of setting it, the bar would be shown again and
  // the next check would fail.
  controller.viewOptions().showAddressbar(false);
  EXPECT_FALSE(controller.viewOptions().showAddressbarFlag());
  EXPECT_EQ(checked(WindowCommand::Addressbar), false);
  // The bar is hidden at this point, so the flip shows it and stores true.
  controller.runCommand(WindowCommand::Addressbar);
  EXPECT_TRUE(controller.display().addressbarShown);
  EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("showAddressbar"));
  controller.runCommand(WindowCommand::Toolbar);
  EXPECT_FALSE(controller.display().toolbarShown);
  EXPECT_EQ(checked(WindowCommand::Toolbar), false);
}

}  // namespace
}  // namespace kc
