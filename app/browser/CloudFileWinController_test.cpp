// A cloud file window's controller, driven without its view, on an account of the fake service
// through the scripted HTTP backend: creation, the online guard, and the list view's commands. Its
// navigation is in CloudFileWinNavigation_test.cpp, its presentation in
// CloudFileWinViewOptions_test.cpp, its bottom bar in CloudFileWinStatusBar_test.cpp.
#include "CloudFileWinController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "AppLog.h"
#include "ApplicationActions.h"
#include "Bundle.h"
#include "CategoryModel.h"
#include "CloudFileWindowView.h"
#include "DelegateState.h"
#include "FileListModel.h"
#include "FileManagerUtil.h"
#include "ListTableView.h"
#include "NewCloudFileWindow.h"
#include "PropertyWinController.h"
#include "QtTestPrinters.h"
#include "Server.h"
#include "TestEnvironment.h"
#include "WinManager.h"
#include "testsupport/CloudFileWindowRig.h"
#include "testsupport/CloudFileWindowTest.h"
#include "testsupport/RecordingWorkspace.h"

namespace kc {
namespace {

using testing::pathsOf;

// Adds nothing of its own: what the tests below use undeclared (cloud, rig, state, log, window,
// open(), rowOf(), selectRows(), shownPath()) comes from CloudFileWindowTest.
class CloudFileWinControllerTest : public testing::CloudFileWindowTest {};

TEST_F(CloudFileWinControllerTest, ANewWindowShowsNothingChosen) {
  CloudFileWinController& controller = open();
  const CloudFileWindowDisplay& display = controller.display();
  EXPECT_EQ(display.title, "kestrum cloud");
  EXPECT_EQ(display.addressText, "");
  EXPECT_FALSE(display.searchEnabled);
  EXPECT_EQ(display.searchPlaceholder, "");
  // Having nothing chosen is itself a history entry: one null node with the index on it. With a
  // single entry there is nothing before or after it, so Back and Forward are disabled below.
  EXPECT_EQ(controller.navigation().history(), QList<FileItem::Ptr>{nullptr});
  EXPECT_EQ(controller.navigation().historyIndex(), 0);
  EXPECT_FALSE(controller.categorySelection().hasSelection());
  // Compares lists, so the order of the sidebar's roots counts as well as which ones are there.
  EXPECT_EQ(pathsOf(controller.rootFileItems()),
            QStringList({"/Sync", "/Desktop", "/Documents", "/Photos", "/CameraUpload", "/Music", "/Movies",
                         "/Quillbox", "/UserFolder", "/Trash"}));
  for (WindowCommand command : {WindowCommand::Back, WindowCommand::Forward, WindowCommand::Up,
                                WindowCommand::Download, WindowCommand::Upload})
    EXPECT_FALSE(controller.commandState(command).enabled) << int(command);
  EXPECT_EQ(display.onlineText, Bundle::mainBundle().localizedString("online"));
  EXPECT_FALSE(display.onlineStatusButtonVisible);
  EXPECT_EQ(display.syncSpinnerImage, "icon_125_32");
  EXPECT_EQ(display.backupSpinnerImage, "icon_192_32");
  EXPECT_EQ(display.syncButtonImage, "icon_6_32");
}

TEST_F(CloudFileWinControllerTest, OfflineEveryNetworkActionOnlyShowsTheOfflineAlert) {
  // Gives the list double click in the table below a row to act on.
  cloud.putFolder("/Documents/Sub");
  CloudFileWinController& controller = open();
  // Two visits and one step back leave /Photos ahead of /Documents, so Forward has somewhere to go
  // and its refusal below comes from the online check, not from the lack of a target. The location
  // is read straight after the step back because, while online, it changes within the call.
  rig.clickSidebar(*window, "/Documents");
  rig.clickSidebar(*window, "/Photos");
  controller.navigation().prevButtonAction();
  ASSERT_EQ(shownPath(), "/Documents");
  // Set only now, since the navigation above passes the same online check.
  state->onlineFlag = false;
  // A copy, so that it keeps the entries as they were even if an action below were to change the
  // controller's history.
  const QList<FileItem::Ptr> history = controller.navigation().history();
  // The lambdas run later, in the loop, so rowOf("Sub") is looked up at its turn and relies on the
  // earlier actions having left /Documents on show.
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"Back", [&] { controller.navigation().prevButtonAction(); }},
      {"Forward", [&] { controller.navigation().nextButtonAction(); }},
      {"Up", [&] { controller.navigation().parentButtonAction(); }},
      {"address bar", [&] { controller.navigation().addressTextFieldAction("/Music"); }},
      {"search", [&] { controller.navigation().searchFieldAction("x"); }},
      {"sidebar selection", [&] { rig.clickSidebar(*window, "/Music"); }},
      {"sidebar double click",
       [&] {
         // The callback must not run while offline; if the double click calls it, the test fails.
         controller.navigation().categoryOutlineViewDoubleClickAction([] { ADD_FAILURE() << "toggled"; });
       }},
      {"list double click", [&] { controller.opener().fileTableViewDoubleClickAction(rowOf("Sub")); }},
  };
  for (const auto& [name, act] : actions) {
    SCOPED_TRACE(name);
    // Alerts pile up over the whole loop, so each action is measured against the count just before
    // it: exactly one more, neither none nor two. The count is asserted rather than expected
    // because back() is read next.
    const size_t before = cloud.alerts().shown().size();
    act();
    rig.settle();
    ASSERT_EQ(cloud.alerts().shown().size(), before + 1);
    const AlertRequest alert = cloud.alerts().shown().back();
    EXPECT_EQ(alert.titleKey, "errorDialogTitle");
    EXPECT_EQ(alert.messageKey, "offlineErrorMessage");
    EXPECT_EQ(alert.defaultButtonKey, "ok");
    // Checked after every action, as a refused one must leave both the location and the history
    // untouched; the next action also starts from here.
    EXPECT_EQ(shownPath(), "/Documents");
    EXPECT_EQ(controller.navigation().history(), history);
  }
  EXPECT_TRUE(log.contains("[M-99998]offline"));

  // Drives the bottom bar directly. The text and the button's visibility are the reverse of what a
  // new window shows.
  controller.showOnlineState(false);
  EXPECT_EQ(controller.display().onlineText, Bundle::mainBundle().localizedString("offline"));
  EXPECT_TRUE(controller.display().onlineStatusButtonVisible);
}

// The window's commands as the rule table sets them, with the nodes of real listings: a search is no
// folder, and only trash entries are restored or shredded.
TEST_F(CloudFileWinControllerTest, TheActionsFollowTheLocationTheSelectionAndTheCutList) {
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Documents/b.txt", "b");
  cloud.putFolder("/Documents/Sub");
  cloud.putFile("/Old/gone.txt", "g");
  cloud.putInTrash("/Old/gone.txt");
  CloudFileWinController& controller = open();
  // The enabled names are gathered in this order and compared as a list, so each expected list
  // below must keep the same order.
  const std::pair<const char*, WindowCommand> watched[] = {
      {"newFolder", WindowCommand::NewFolder},
      {"open", WindowCommand::Open},
      {"openWith", WindowCommand::OpenWith},
      {"property", WindowCommand::Property},
      {"cut", WindowCommand::Cut},
      {"paste", WindowCommand::Paste},
      {"delete", WindowCommand::Delete},
      {"restore", WindowCommand::Restore},
      {"shred", WindowCommand::Shred},
      {"shredAll", WindowCommand::ShredAll},
      {"upload", WindowCommand::Upload},
  };
  // The cases share one window and run in order, each building on the state the one before left:
  // the selection of the second case carries into the third, and the cut list filled in the third
  // stays filled to the end.
  const struct {
    const char* name;
    std::function<void()> go;
    QStringList enabled;
  } cases[] = {
      {"nothing shown", [] {}, {}},
      {"a file in a folder",
       [&] {
         rig.clickSidebar(*window, "/Documents");
         selectRows({rowOf("a.txt")});
       },
       {"newFolder", "open", "openWith", "property", "cut", "delete", "shredAll", "upload"}},
      {"a file and a folder, something cut",
       [&] {
         // selectRows() adds to the selection, so a.txt stays selected and two rows are now
         // chosen. Open, Open With and Property, which the single file had, drop out, while cut
         // and delete remain.
         selectRows({rowOf("Sub")});
         // Filling the cut list directly bypasses the cut command, so the states have to be
         // validated by hand before paste can show as enabled.
         controller.fileCommands().cutFileItems().append(controller.fileListModel().fileItem(rowOf("b.txt")));
         controller.validateMenuItems();
       },
       {"newFolder", "cut", "paste", "delete", "shredAll", "upload"}},
      {"a file in a search",
       [&] {
         // b.txt is still in the cut list, yet paste goes, together with new folder and upload:
         // search results are no folder to put anything into.
         controller.navigation().searchFieldAction("a");
         rig.settle();
         selectRows({0});
       },
       {"open", "openWith", "property", "cut", "delete", "shredAll"}},
      {"a trash entry",
       [&] {
         rig.clickSidebar(*window, "/Trash");
         selectRows({0});
       },
       {"property", "restore", "shred", "shredAll"}},
      {"a trash entry found by a search",
       [&] {
         // The expected commands equal those of the trash itself: an entry found by a search is
         // still treated as a trash entry, with restore and shred instead of cut and delete.
         controller.navigation().searchFieldAction("gone");
         rig.settle();
         selectRows({0});
       },
       {"property", "restore", "shred", "shredAll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.go();
    QStringList enabled;
    for (const auto& [name, command] : watched)
      if (controller.commandState(command).enabled) enabled.append(name);
    EXPECT_EQ(enabled, c.enabled);
  }
}

TEST_F(CloudFileWinControllerTest, TheSharedLinkShowsOnlyWhenTheAccountEnablesIt) {
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Documents/b.txt", "b");
  // Only the exact value "enable" shows the command; "default_on" leaves it hidden.
  for (const char* value : {"", "default_on", "enable"}) {
    SCOPED_TRACE(value);
    // The setting changes on the service first, is then fetched by getBaseSettingInfo() (nullopt
    // means no error), and only then is a new window opened, so each turn's window is built with
    // that turn's value.
    cloud.backend().cloud().cloud().Account().Handler().UpdateProfile(
        [&](fakecloud::AccountProfile& profile) {
          profile.baseSettings = {{"share_link", value}};
        });
    ASSERT_EQ(Server::sharedInstance().getBaseSettingInfo(), std::nullopt);
    CloudFileWinController& controller = open();
    rig.clickSidebar(*window, "/Documents");
    selectRows({0});
    // A lambda, so that the state is read afresh after each change of the selection.
    const auto sharedLink = [&] { return controller.commandState(WindowCommand::SharedLink); };
    ASSERT_EQ(sharedLink().visible, QString(value) == "enable");
    if (!sharedLink().visible) continue;  // a hidden command is never enabled
    EXPECT_TRUE(sharedLink().enabled);
    // Adds row 1 to row 0, which is still selected; the command needs a single row.
    selectRows({1});
    EXPECT_FALSE(sharedLink().enabled) << "two rows";
  }
}

TEST_F(CloudFileWinControllerTest, OpenAndPropertiesActOnTheOneSelectedRow) {
  cloud.putFile("/Documents/note.txt", "n");
  cloud.putFolder("/Documents/Sub");
  // With a local copy in place, Open hands that file to the desktop, and the call can be checked
  // without waiting for a transfer.
  const QString note = keepLocalCopy("/Documents/note.txt");
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");
  selectRows({rowOf("note.txt")});
  controller.runCommand(WindowCommand::Open);
  EXPECT_EQ(desktop->calls, QStringList{"open " + note});
  controller.runCommand(WindowCommand::Property);
  // A reference to the manager's own list, shared beyond this window; the property window is
  // closed below so that it does not stay open for the rest of the test.
  QList<std::shared_ptr<ManagedWindow>>& properties =
      WinManager::sharedInstance().propertyWinControllerArray();
  ASSERT_EQ(properties.size(), 1);
  EXPECT_EQ(std::dynamic_pointer_cast<PropertyWinController>(properties.first())->fields().name, "note.txt");
  properties.first()->close();

  // Needed because selectRows() adds: with note.txt still selected there would be two rows, and
  // Open acts on one only.
  controller.fileSelection().clearSelection();
  selectRows({rowOf("Sub")});
  // On a folder, Open navigates this same window instead of calling the desktop, and the new
  // location is checked once its work has settled.
  controller.runCommand(WindowCommand::Open);
  rig.settle();
  EXPECT_EQ(shownPath(), "/Documents/Sub");
}

TEST_F(CloudFileWinControllerTest, TheNewFolderAndReloadActionsRunTheirCommands) {
  cloud.putFolder("/Documents");
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");
  controller.runCommand(WindowCommand::NewFolder);
  rig.settle();
  // /Documents was empty, so the new folder, under its localized default name, is the only row and
  // thus row 0.
  EXPECT_EQ(rowOf(Bundle::mainBundle().localizedString("newFolderName")), 0);
  // Put on the service without the window being told, so only a fresh listing can bring the row
  // in. The check asks that the row exists, not where it is sorted.
  cloud.putFile("/Documents/later.txt", "l");
  controller.runCommand(WindowCommand::Reload);
  rig.settle();
  EXPECT_GE(rowOf("later.txt"), 0);
}

// Finds the view by searching the application's top-level widgets for the one whose controller has
// this address, as the controller offers no way to its view. Returns null when no such window is
// left, which the tests use to see that a view is gone.
CloudFileWindowView* viewOf(const CloudFileWinController& controller) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* view = dynamic_cast<CloudFileWindowView*>(widget); view && &view->controller() == &controller)
      return view;
  return nullptr;
}

TEST_F(CloudFileWinControllerTest, NewWindowsCascadeAndClosingOneRemovesOnlyIt) {
  // Starts from a fresh manager, so that the cascade and the window lists checked below hold only
  // this test's windows. The reference is taken after the reset, never before it.
  WinManager::resetSharedInstance();
  WinManager& windows = WinManager::sharedInstance();
  std::shared_ptr<CloudFileWinController> first = newCloudFileWindow(state, status, application);
  const QPointF afterFirst = windows.cloudFileWinNextPoint();
  const std::shared_ptr<CloudFileWinController> second = newCloudFileWindow(state, status, application);
  rig.settle();
  CloudFileWindowView* firstView = viewOf(*first);
  CloudFileWindowView* secondView = viewOf(*second);
  ASSERT_TRUE(firstView && secondView);
  EXPECT_TRUE(firstView->isVisible());
  EXPECT_EQ(firstView->windowTitle(), "kestrum cloud");
  EXPECT_FALSE(firstView->searchField()->isEnabled());
  // The cascade step comes from the view's own style. With a title bar of 24 pixels, a next point
  // of (100, 100) after the first window becomes (124, 124) after the second.
  const int step = firstView->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, firstView);
  EXPECT_FALSE(afterFirst.isNull());
  EXPECT_EQ(windows.cloudFileWinNextPoint(), afterFirst + QPointF(step, step))
      << "each window one title bar on";

  // The address bar typed into reaches the controller; the view shows where it went.
  secondView->addressTextField()->setText("/Documents");
  // setText() does not emit returnPressed(), so the Enter key is stood in for by emitting the
  // signal.
  emit secondView->addressTextField()->returnPressed();
  rig.settle();
  EXPECT_EQ(secondView->windowTitle(), "kestrum cloud - /Documents");
  EXPECT_TRUE(secondView->searchField()->isEnabled());

  // A header click sorts through the controller; a sort command moves the header's indicator.
  QHeaderView* header = secondView->fileTableView()->horizontalHeader();
  // Changing the indicator emits the header's sortIndicatorChanged signal, as a click on a section
  // does.
  header->setSortIndicator(FileListModel::Kind, Qt::DescendingOrder);
  EXPECT_EQ(second->display().sortKey, SortKey::Kind);
  EXPECT_EQ(second->display().sortOrder, Qt::DescendingOrder);
  // Goes the other way, from controller to header. The order is ascending again, not the
  // descending one left by Kind.
  second->viewOptions().sizeOrderMenuAction();
  EXPECT_EQ(header->sortIndicatorSection(), FileListModel::Size);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

  // The closed view held the window's last reference: its widgets go before the models and
  // actions they show.
  const QList<QPointer<QWidget>> firstWidgets = {
      firstView->findChild<QTreeView*>(), firstView->fileTableView(), firstView->findChild<QToolBar*>()};
  // Turns true only if the category model is destroyed when all three widgets are already gone: a
  // QPointer becomes null once its widget is destroyed. It stays false if the model outlives the
  // check or a widget outlives the model.
  bool widgetsGoneFirst = false;
  QObject::connect(&first->categoryModel(), &QObject::destroyed, [&] {
    widgetsGoneFirst =
        std::all_of(firstWidgets.begin(), firstWidgets.end(), [](const auto& w) { return w.isNull(); });
  });
  const std::weak_ptr<CloudFileWinController> firstController = first;
  // The test's own reference must go before the close, or the controller would live on and neither
  // expire nor destroy its models here.
  first.reset();
  firstView->close();
  // Objects released with deleteLater() are destroyed only when their DeferredDelete event is
  // delivered; without an event loop running, the test has to send it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(firstController.expired());
  EXPECT_TRUE(widgetsGoneFirst);
  EXPECT_EQ(WinManager::sharedInstance().cloudFileWinControllerArray(),
            QList<std::shared_ptr<CloudFileWindow>>{second});
  second->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(WinManager::sharedInstance().cloudFileWinControllerArray().isEmpty());
  // The test still holds `second`, so its controller is alive and may be dereferenced; only the
  // view is gone.
  EXPECT_EQ(viewOf(*second), nullptr);
}

TEST_F(CloudFileWinControllerTest, TheWindowsMenusToolbarAndContextMenusShowTheActions) {
  // Set and fetched before the window is made, so that the toolbar is built with the notice
  // setting already disabled.
  cloud.backend().cloud().cloud().Account().Handler().UpdateProfile([](fakecloud::AccountProfile& profile) {
    profile.baseSettings = {{"notice", "disable"}};
  });
  ASSERT_EQ(Server::sharedInstance().getBaseSettingInfo(), std::nullopt);
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Old/gone.txt", "g");
  cloud.putInTrash("/Old/gone.txt");
  const std::shared_ptr<CloudFileWinController> controller = newCloudFileWindow(state, status, application);
  // The window is made with its view here instead of through open(), so the fixture's pointer is
  // set by hand for the sidebar clicks below.
  window = controller;
  rig.settle();
  CloudFileWindowView* view = viewOf(*controller);
  ASSERT_NE(view, nullptr);
  const CloudFileWindowActions& a = view->menus().actions();

  QStringList menus;
  for (QAction* menu : view->windowMenuBar()->actions()) menus.append(menu->text());
  const Bundle& bundle = Bundle::mainBundle();
  EXPECT_EQ(menus,
            QStringList({bundle.localizedString("fileMenuTitle"), bundle.localizedString("editMenuTitle"),
                         bundle.localizedString("viewMenuTitle"), bundle.localizedString("goMenuTitle")}));
  const QList<QAction*> toolbar = view->toolbar()->actions();
  EXPECT_FALSE(toolbar.contains(a.message)) << "\"notice\" is \"disable\"";
  for (QAction* item :
       {a.back, a.syncStatus, a.deviceInfo, a.setting, a.backupStatus, a.terminate, a.preference})
    EXPECT_TRUE(toolbar.contains(item)) << item->text().toStdString();
  EXPECT_LT(toolbar.indexOf(a.terminate), toolbar.indexOf(a.preference)) << "the space stands between";

  // A menu validates before it shows: a cut made without a validation enables paste.
  rig.clickSidebar(*window, "/Documents");
  // As no validation follows, paste still shows its old state on the next line.
  controller->fileCommands().cutFileItems().append(controller->fileListModel().fileItem(0));
  EXPECT_FALSE(a.paste->isEnabled());
  // Index 1 is the edit menu by the order checked above. Emitting aboutToShow() runs what opening
  // it would, without a popup that waits for input.
  QMenu* edit = view->windowMenuBar()->actions()[1]->menu();
  emit edit->aboutToShow();
  EXPECT_TRUE(a.paste->isEnabled());

  // The list's right click: the file menu in a folder, the trash's menu in the trash.
  ListTableView* list = view->fileTableView();
  // Asks for the menu at the centre of the first row, as a right click there would, and compares
  // which menu object comes back.
  EXPECT_EQ(list->menuForEvent(list->visualRect(list->model()->index(0, 0)).center()),
            view->fileContextMenu());
  EXPECT_TRUE(view->fileContextMenu()->actions().contains(a.openWith));
  rig.clickSidebar(*window, "/Trash");
  EXPECT_EQ(list->menuForEvent(list->visualRect(list->model()->index(0, 0)).center()),
            view->trashedFileContextMenu());
  EXPECT_TRUE(view->trashedFileContextMenu()->actions().contains(a.restore));
  EXPECT_TRUE(a.restore->isEnabled()) << "the right click selected the entry";

  const std::pair<QAction*, QKeySequence> keys[] = {
      {a.rename, Qt::Key_F2},
      {a.deleteItems, Qt::Key_Delete},
      {a.cut, Qt::CTRL | Qt::Key_X},
      {a.paste, Qt::CTRL | Qt::Key_V},
      {a.reload, Qt::Key_F5},
      {a.back, Qt::ALT | Qt::Key_Left},
      {a.forward, Qt::ALT | Qt::Key_Right},
      {a.up, Qt::ALT | Qt::Key_Up},
      {a.newWindow, Qt::CTRL | Qt::Key_N},
      {a.newFolder, Qt::CTRL | Qt::SHIFT | Qt::Key_N},
  };
  for (const auto& [action, key] : keys) EXPECT_EQ(action->shortcut(), key) << action->text().toStdString();

  a.previewShowHide->trigger();
  // isHidden() tells whether the widget itself was hidden, whatever the state of its parents, so
  // it follows the command alone.
  EXPECT_FALSE(view->previewSubView()->isHidden());
  a.toolbar->trigger();
  EXPECT_TRUE(view->toolbar()->isHidden());
  // QMainWindow::createPopupMenu() passes ownership to the caller, hence the unique_ptr. Qt's
  // default menu would offer to toggle the toolbar directly, leaving the controller's display out
  // of step.
  const std::unique_ptr<QMenu> windowPopup(view->createPopupMenu());
  EXPECT_EQ(windowPopup, nullptr) << "the toolbar is shown or hidden through the controller alone";
  view->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kc
