// A cloud file window's navigation, driven through its controller without the view, on an account
// of the fake service through the scripted HTTP backend: the sidebar and its highlight, the
// history (Back, Forward), the address bar and the search.
#include "CloudFileWinNavigation.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>

#include "Bundle.h"
#include "CategoryModel.h"
#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "QtTestPrinters.h"
#include "Server.h"
#include "testsupport/CloudFileWindowTest.h"

namespace kc {
namespace {

using testing::pathsOf;

// Drives one window's navigation on a fake cloud account and checks where it lands: the shown
// path, the history and its index, the highlighted sidebar row and the alerts. A test fills the
// cloud, opens a window, navigates, lets rig.settle() bring in the pending listings and then
// compares. Clicks go through the sidebar's selection, so they pass the same handler that the
// navigation's own highlight changes pass. The history begins with one entry for nothing chosen,
// so the first location visited stands at index 1 and the expected sizes are one more than the
// number of visits.
class CloudFileWinNavigationTest : public testing::CloudFileWindowTest {};

TEST_F(CloudFileWinNavigationTest, TheSidebarLeavesOutTheRootsTheBaseSettingsDisable) {
  // The profile changes before the settings are fetched and before open() lists the roots. With
  // these three settings disabled /CameraUpload, a root in the other tests, is absent from the
  // list below.
  cloud.backend().cloud().cloud().Account().Handler().UpdateProfile([](fakecloud::AccountProfile& profile) {
    profile.baseSettings = {{"sync", "disable"}, {"file_camera_sync", "disable"}, {"folder", "disable"}};
  });
  // Loads the changed settings. This asserts rather than expects, because the list of roots below
  // says nothing about the settings if they never arrived.
  ASSERT_EQ(Server::sharedInstance().getBaseSettingInfo(), std::nullopt);
  EXPECT_EQ(pathsOf(open().rootFileItems()),
            QStringList({"/Desktop", "/Documents", "/Photos", "/Music", "/Movies", "/Quillbox", "/Trash"}));
}

TEST_F(CloudFileWinNavigationTest, TheHistoryFollowsTheSidebarBackAndForward) {
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");
  rig.clickSidebar(*window, "/Photos");
  rig.clickSidebar(*window, "/Music");
  // Three visits leave the index at 3; two steps Back make it 1, with /Photos and /Music still
  // ahead, so both Back (1 > 0) and Forward (1 < 3) are enabled.
  controller.navigation().prevButtonAction();
  controller.navigation().prevButtonAction();
  EXPECT_EQ(shownPath(), "/Documents");
  EXPECT_TRUE(controller.commandState(WindowCommand::Back).enabled);
  EXPECT_TRUE(controller.commandState(WindowCommand::Forward).enabled);
  // A new visit from index 1 drops the entries ahead of it, /Photos and /Music, and puts /Movies
  // at index 2.
  rig.clickSidebar(*window, "/Movies");
  EXPECT_EQ(pathsOf(controller.navigation().history()), QStringList({"(nothing)", "/Documents", "/Movies"}));
  EXPECT_EQ(controller.navigation().historyIndex(), 2);
  EXPECT_FALSE(controller.commandState(WindowCommand::Forward).enabled) << "at the last entry";
  // With three entries, index 2 is the last, so Forward has to leave it alone rather than run past
  // the end.
  controller.navigation().nextButtonAction();
  EXPECT_EQ(controller.navigation().historyIndex(), 2);

  // Back at the first visit returns to nothing chosen.
  controller.navigation().prevButtonAction();
  controller.navigation().prevButtonAction();
  EXPECT_EQ(controller.navigation().historyIndex(), 0);
  EXPECT_EQ(controller.parentFileItem(), nullptr);
  EXPECT_EQ(controller.display().addressText, "");
  EXPECT_EQ(controller.display().title, "kestrum cloud");
  EXPECT_FALSE(controller.categorySelection().hasSelection());
  EXPECT_FALSE(controller.commandState(WindowCommand::Back).enabled) << "at the first entry";
  // Going to nothing chosen clears the highlight without selecting a row. The flag must still end
  // up set, or the user's next click would pass for the navigation's own change and be ignored.
  EXPECT_TRUE(controller.navigation().categorySelectEventFlag());
}

TEST_F(CloudFileWinNavigationTest, BackAfterTheSelectionWasClearedShowsTheLastLocationAgain) {
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");
  rig.clickSidebar(*window, "/Photos");
  // Called on the selection model directly, so the handler finds the flag set and takes the change
  // for the user's.
  controller.categorySelection().clearSelection();  // the user's click on the empty sidebar
  EXPECT_EQ(controller.parentFileItem(), nullptr);
  EXPECT_EQ(controller.display().title, "kestrum cloud");
  EXPECT_EQ(controller.navigation().history().size(), 3) << "no history entry for nothing shown";

  // The index stayed at 2 while nothing was shown. Back therefore shows the entry at the index,
  // /Photos, instead of stepping to 1 and skipping the location the user last saw.
  controller.navigation().prevButtonAction();
  EXPECT_EQ(shownPath(), "/Photos");
  EXPECT_EQ(controller.navigation().historyIndex(), 2);
  EXPECT_EQ(controller.categorySelection().selectedRows(),
            QModelIndexList{controller.categoryModel().indexOf("/Photos")});
}

TEST_F(CloudFileWinNavigationTest, GoingOntoTheSelectedRowKeepsTheNextClickTheUsers) {
  cloud.putFolder("/Documents/Sub");
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");
  // Sub is opened from the file list, not the sidebar, so the highlight remains on /Documents, its
  // nearest folder there, and the history grows to index 2.
  controller.opener().fileTableViewDoubleClickAction(rowOf("Sub"));
  rig.settle();
  ASSERT_EQ(shownPath(), "/Documents/Sub");
  // Selecting a row that is already selected makes Qt send no selection change, so the handler
  // does not run to set the flag again. The navigation has to leave the flag set by itself in this
  // case, and the three moves in a row repeat it in both directions.
  controller.navigation().prevButtonAction();  // onto /Documents, whose row stayed selected
  controller.navigation().nextButtonAction();
  controller.navigation().prevButtonAction();
  ASSERT_EQ(shownPath(), "/Documents");
  // The real check: with the flag left cleared, the handler would only set it again on this click
  // and the window would stay at /Documents.
  rig.clickSidebar(*window, "/Photos");
  EXPECT_EQ(shownPath(), "/Photos");
  EXPECT_EQ(pathsOf(controller.navigation().history()), QStringList({"(nothing)", "/Documents", "/Photos"}));
}

// The sidebar highlights the entry of the location, or of its nearest folder the sidebar shows,
// whichever way the window got there; a click on that entry goes to its folder.
TEST_F(CloudFileWinNavigationTest, TheSidebarFollowsTheLocationAndItsHighlightedEntryTakesAClick) {
  cloud.putFolder("/Documents/Sub/Deep");
  CloudFileWinController& controller = open();
  // The path of the highlighted row, empty when there is none, so that a lost highlight shows up
  // as a plain mismatch.
  const auto highlighted = [&] {
    const QModelIndexList rows = controller.categorySelection().selectedRows();
    return rows.isEmpty() ? QString() : controller.categoryModel().fileItem(rows.first())->path();
  };
  rig.clickSidebar(*window, "/Photos");
  // /Documents was not expanded in the sidebar, so its row is the nearest one for a folder two
  // levels below it.
  controller.navigation().addressTextFieldAction("/Documents/Sub/Deep");
  rig.settle();
  ASSERT_EQ(shownPath(), "/Documents/Sub/Deep");
  EXPECT_EQ(highlighted(), "/Documents") << "the address bar";
  // A single step reaches /Photos: the folders the address bar walked through on its way to Deep
  // left no history entries.
  controller.navigation().prevButtonAction();
  EXPECT_EQ(highlighted(), "/Photos") << "Back";
  controller.navigation().nextButtonAction();
  EXPECT_EQ(highlighted(), "/Documents") << "Forward";
  controller.navigation().searchFieldAction("x");
  rig.settle();
  EXPECT_EQ(highlighted(), "/Documents") << "a search";
  EXPECT_EQ(controller.display().searchText, "x");

  // The row is highlighted already, so a click on it changes no selection and the selection
  // handler stays silent. The click action has to do the move itself, here from the search below
  // Deep up to /Documents.
  controller.navigation().categoryOutlineViewClickAction();
  rig.settle();
  EXPECT_EQ(shownPath(), "/Documents");
  EXPECT_EQ(controller.display().searchText, "") << "the search field empties";
  const qsizetype visits = controller.navigation().history().size();
  controller.navigation().categoryOutlineViewClickAction();
  rig.settle();
  EXPECT_EQ(controller.navigation().history().size(), visits) << "a click on the entry shown changes nothing";
  EXPECT_EQ(rig.alertMessages(), QStringList());
}

TEST_F(CloudFileWinNavigationTest, TheSidebarShowsAFreshNodeListedAnew) {
  cloud.putFile("/Documents/a.txt", "a");
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");
  // Held on to so that the later visit can be compared by pointer and not merely by path.
  const FileItem::Ptr first = controller.parentFileItem();
  EXPECT_EQ(controller.fileListModel().rowCount(), 1);
  // The shown node is a separate one for the same folder, not the node the sidebar holds.
  EXPECT_FALSE(controller.rootFileItems().contains(first));
  // Added after the first listing, so a listing kept from then would still count one row.
  cloud.putFile("/Documents/b.txt", "b");
  // Without this the second click would hit a row that is selected already and bring no selection
  // change.
  controller.categorySelection().clearSelection();
  rig.clickSidebar(*window, "/Documents");
  EXPECT_NE(controller.parentFileItem(), first);
  EXPECT_EQ(controller.fileListModel().rowCount(), 2);
  EXPECT_EQ(controller.display().title, "kestrum cloud - /Documents");
  EXPECT_EQ(controller.display().searchPlaceholder,
            Bundle::mainBundle().localizedString("searchPlaceholder").arg("Documents"));
}

// A folder deleted in the cloud leaves the sidebar when the sidebar reloads (as a click on its
// parent makes it); its selected row going away is not the user clearing the selection.
TEST_F(CloudFileWinNavigationTest, ASelectedSidebarRowThatGoesAwayKeepsTheLocation) {
  cloud.putFolder("/Documents/Online");
  cloud.putFolder("/Documents/Offline");
  open();
  CategoryModel& sidebar = window->categoryModel();
  sidebar.fetchMore(sidebar.indexOf("/Documents"));  // as the sidebar's view does on expanding it
  // The rows of the two subfolders exist only once this listing has arrived, and the clicks below
  // need them.
  rig.settle();
  // The offline round makes a wrong reaction visible: a move caused by the vanishing row would
  // have to pass the online check and would end in an alert.
  for (const bool online : {true, false}) {
    const QString folder = online ? "/Documents/Online" : "/Documents/Offline";
    SCOPED_TRACE(folder.toStdString());
    rig.clickSidebar(*window, folder);
    cloud.putInTrash(folder);
    state->onlineFlag = online;
    const size_t alertsBefore = cloud.alerts().shown().size();
    // Marks the folder for a new listing before the reload, the same order reloadMenuAction()
    // keeps; the reload then finds the trashed subfolder gone.
    sidebar.fileItem(sidebar.indexOf("/Documents"))->needUpdate();
    sidebar.reload();
    rig.settle();
    EXPECT_FALSE(sidebar.indexOf(folder).isValid()) << "the row went away";
    EXPECT_EQ(shownPath(), folder);
    EXPECT_EQ(cloud.alerts().shown().size(), alertsBefore);
    state->onlineFlag = true;
  }
}

// A path that leads to no folder is told, and the window stays where it was.
TEST_F(CloudFileWinNavigationTest, TheAddressBarGoesOnlyToFoldersThatResolve) {
  // The file brings its folder Sub along, so this one line serves both the cases that end at the
  // folder and the one that ends at a file.
  cloud.putFile("/Documents/Sub/file.txt", "f");
  const struct {
    const char* typed;
    const char* shown;  // empty: the window does not move
    bool told;          // "directoryNotExistMessage"
  } cases[] = {
      {"/Documents", "/Documents", false},
      {"/Camera Upload", "/CameraUpload", false},  // a root by its display name
      {"/Documents/Sub", "/Documents/Sub", false},
      {"/Documents/Sub/", "/Documents/Sub", false},
      {"/Trash", "/Trash", false},
      {"/Trash/x", "", true},
      {"Documents/Sub", "", true},
      {"/Documents/Missing", "", true},
      {"/Documents/Missing/deeper", "", true},
      {"/Documents/Sub/file.txt", "", true},
      {"/Nowhere", "", true},
      {"/", "/", false},  // the top of the cloud
      {"//", "/", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case gets a window of its own, so the history starts at one entry: a path that resolves
    // makes it two, and a refused one leaves it at one.
    CloudFileWinController& controller = open();
    // The alerts pile up over the cases, as the cloud is shared between them; the count marks
    // where this case's own begin.
    const size_t alertsBefore = cloud.alerts().shown().size();
    controller.navigation().addressTextFieldAction(c.typed);
    rig.settle();
    EXPECT_EQ(shownPath(), c.shown);
    EXPECT_EQ(controller.navigation().history().size(), QString(c.shown).isEmpty() ? 1 : 2);
    EXPECT_EQ(rig.alertMessages(alertsBefore),
              c.told ? QStringList{"directoryNotExistMessage"} : QStringList());
  }
}

// Every address the window shows begins with "/": "/" alone shows the top of the cloud, which
// lists what the sidebar offers under the sidebar's names, whatever else the cloud's top folder
// holds; typed again there, it changes nothing.
TEST_F(CloudFileWinNavigationTest, TheAddressBarSlashShowsTheTopOfTheCloud) {
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFolder("/Photos/P");
  cloud.putFolder("/Settings/DEVICE");  // the settings backups' folder, which the sidebar does not offer
  CloudFileWinController& controller = open();
  controller.navigation().addressTextFieldAction("/Documents");
  rig.settle();
  controller.navigation().addressTextFieldAction("/");
  rig.settle();
  // Kept to check below that typing the slash again, and going Up, end at this very node and not
  // at a new top.
  const FileItem::Ptr top = controller.navigation().parentFileItem();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->path(), "/");
  EXPECT_EQ(top->name(), Bundle::mainBundle().localizedString("cloudTopFolderName"));
  const QList<FileItem::Ptr>& roots = controller.rootFileItems();
  QStringList sidebar, listed;
  // Path and name are joined so that both must agree: the camera root gives "/CameraUpload Camera
  // Upload", and a row that showed the folder's own name would differ.
  for (const FileItem::Ptr& root : roots) sidebar.append(root->path() + " " + root->name());
  for (int row = 0; row < controller.fileListModel().rowCount(); ++row) {
    const FileItem::Ptr item = controller.fileListModel().fileItem(row);
    EXPECT_TRUE(item->isDirectory()) << item->path().toStdString();
    listed.append(item->path() + " " + item->name());
  }
  // Sorted on both sides, since the file list has an order of its own and only the contents are
  // compared.
  sidebar.sort();
  listed.sort();
  EXPECT_EQ(listed, sidebar);
  EXPECT_TRUE(listed.contains("/CameraUpload Camera Upload")) << listed.join(", ").toStdString();
  EXPECT_EQ(controller.display().addressText, "/");
  // No sidebar entry stands for the top and no folder lies above it, so the highlight is cleared
  // instead of staying on /Documents.
  EXPECT_FALSE(controller.navigation().categorySelection().hasSelection());
  EXPECT_EQ(pathsOf(controller.navigation().history()), QStringList({"(nothing)", "/Documents", "/"}));

  controller.navigation().addressTextFieldAction("/");
  rig.settle();
  EXPECT_EQ(controller.navigation().parentFileItem(), top);
  EXPECT_EQ(controller.navigation().history().size(), 3);
  // Back goes where the window was.
  controller.navigation().prevButtonAction();
  EXPECT_EQ(shownPath(), "/Documents");

  // A folder opened from the top goes Up to the top again.
  controller.navigation().nextButtonAction();
  ASSERT_EQ(shownPath(), "/");
  // The row is looked up by the root's display name, which is what the list shows, while the
  // result is checked by its path.
  controller.opener().fileTableViewDoubleClickAction(rowOf(roots.at(1)->name()));
  rig.settle();
  EXPECT_EQ(shownPath(), roots.at(1)->path());
  controller.navigation().parentButtonAction();
  EXPECT_EQ(controller.navigation().parentFileItem(), top);
  EXPECT_TRUE(rig.alertMessages(0).isEmpty());
}

// The address bar reaches whatever "/" lists, by its path or by the name "/" shows it under, and
// nothing that "/" does not list.
TEST_F(CloudFileWinNavigationTest, TheAddressBarReachesEachFolderTheTopLists) {
  cloud.putFolder("/Settings/DEVICE");
  CloudFileWinController& controller = open();
  controller.navigation().addressTextFieldAction("/");
  rig.settle();
  const FileItem::Ptr top = controller.parentFileItem();
  ASSERT_TRUE(top);
  // With an empty list the loops below would run no round and the test would pass without checking
  // anything.
  ASSERT_FALSE(top->children().isEmpty());
  QList<std::pair<QString, QString>> listed;
  // Copied as text, because each return to "/" in the loop may replace the nodes.
  for (const FileItem::Ptr& item : top->children()) listed.append({item->path(), item->name()});
  for (const auto& [path, name] : listed) {
    // Two spellings for each entry. For the camera root they differ, "/CameraUpload" and "/Camera
    // Upload", and both must end at the same path.
    for (const QString& typed : {path, "/" + name}) {
      SCOPED_TRACE(typed.toStdString());
      // Starts each round from the top, so that the second spelling cannot pass merely because the
      // first one already led there.
      controller.navigation().addressTextFieldAction("/");
      rig.settle();
      const size_t alertsBefore = cloud.alerts().shown().size();
      controller.navigation().addressTextFieldAction(typed);
      rig.settle();
      EXPECT_EQ(shownPath(), path);
      // The display name holds even when the path was typed, so the folder keeps the name it had
      // in the list.
      EXPECT_EQ(controller.parentFileItem()->name(), name);
      EXPECT_EQ(rig.alertMessages(alertsBefore), QStringList());
    }
  }
  // The cloud's own top folders that the sidebar does not offer are neither listed nor reached.
  controller.navigation().addressTextFieldAction("/");
  rig.settle();
  const size_t alertsBefore = cloud.alerts().shown().size();
  controller.navigation().addressTextFieldAction("/Settings");
  rig.settle();
  EXPECT_EQ(shownPath(), "/");
  EXPECT_EQ(rig.alertMessages(alertsBefore), QStringList{"directoryNotExistMessage"});
}

TEST_F(CloudFileWinNavigationTest, TheAddressBarGivesUpWhenTheWindowMovedOn) {
  cloud.putFolder("/Documents/Sub");
  CloudFileWinController& controller = open();
  // The walk first needs the listing of /Documents. Nothing settles here, so it is still waiting
  // when the click comes.
  controller.navigation().addressTextFieldAction("/Documents/Sub");
  rig.clickSidebar(*window, "/Photos");  // before the walk's listing came back
  EXPECT_EQ(shownPath(), "/Photos");
  // The abandoned walk leaves no trace, neither an entry for Sub nor one for /Documents.
  EXPECT_EQ(pathsOf(controller.navigation().history()), QStringList({"(nothing)", "/Photos"}));

  cloud.putFolder("/Music/M");
  cloud.putFolder("/Photos/P/Q");
  controller.navigation().addressTextFieldAction("/Music/M");
  // Starting the second walk counts as a newer navigation, so the first gives up in whichever
  // order the listings come back.
  controller.navigation().addressTextFieldAction("/Photos/P/Q");  // before either walk's listings came back
  rig.settle();
  EXPECT_EQ(shownPath(), "/Photos/P/Q") << "the path typed last wins";
  EXPECT_EQ(pathsOf(controller.navigation().history()), QStringList({"(nothing)", "/Photos", "/Photos/P/Q"}));
}

TEST_F(CloudFileWinNavigationTest, ASearchListsTheMatchesBelowTheFolderAndEndsWhenCleared) {
  // A search for "abc" finds this name inside a word and in another case, and the next file one
  // folder further down. The third has the same letters but with dots between them and does not
  // match, hence two rows.
  cloud.putFile("/Documents/xABCy.txt", "1");
  cloud.putFile("/Documents/Sub/abc.txt", "2");
  cloud.putFile("/Documents/a.b.c", "3");
  CloudFileWinController& controller = open();
  controller.navigation().addressTextFieldAction("/Documents");
  rig.settle();

  controller.navigation().searchFieldAction("abc");
  rig.settle();
  ASSERT_TRUE(controller.parentFileItem()->isSearch());
  EXPECT_EQ(controller.display().title, "kestrum cloud - Search:/Documents");
  EXPECT_EQ(controller.display().addressText, "Search:/Documents");
  EXPECT_TRUE(controller.display().placeColumnVisible);
  EXPECT_FALSE(controller.display().nameColumnEditable);
  EXPECT_FALSE(controller.fileListModel().isNameEditable());
  EXPECT_EQ(controller.fileListModel().rowCount(), 2);
  EXPECT_FALSE(controller.commandState(WindowCommand::Up).enabled);
  EXPECT_FALSE(controller.commandState(WindowCommand::Upload).enabled);
  EXPECT_FALSE(controller.commandState(WindowCommand::Download).enabled) << "nothing selected";
  selectRows({0});
  EXPECT_TRUE(controller.commandState(WindowCommand::Download).enabled);

  controller.navigation().searchFieldAction("abc");
  EXPECT_EQ(controller.navigation().history().size(), 3) << "the same text again does nothing";

  // Leaving the search shows the folder as a new location, not as a step Back, so the history
  // grows from three entries to four.
  controller.navigation().searchFieldAction("");
  rig.settle();
  EXPECT_EQ(shownPath(), "/Documents");
  EXPECT_FALSE(controller.parentFileItem()->isSearch());
  EXPECT_FALSE(controller.display().placeColumnVisible);
  EXPECT_TRUE(controller.display().nameColumnEditable);
  EXPECT_TRUE(controller.fileListModel().isNameEditable());
  EXPECT_TRUE(controller.commandState(WindowCommand::Upload).enabled);
  // The direct children this time: the two files and the folder Sub, whose own file was listed
  // only by the search.
  EXPECT_EQ(controller.fileListModel().rowCount(), 3);

  controller.navigation().searchFieldAction("");
  EXPECT_EQ(controller.navigation().history().size(), 4) << "an empty search on a folder does nothing";
}

}  // namespace
}  // namespace kc
