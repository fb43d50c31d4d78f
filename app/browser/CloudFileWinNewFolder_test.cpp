// New folder and reload on windows of an account of the fake service: the name chosen, the
// failures, the places where nothing is made, and what a reload shows and keeps.
#include <gtest/gtest.h>

#include "AppLog.h"
#include "ObjectFormat.h"
#include "QtTestPrinters.h"
#include "SizeText.h"
#include "testsupport/CloudFileWindowRig.h"

namespace kc {
namespace {

// Runs New Folder and Reload on windows of a fake account and compares what the service then
// holds, what the window shows and which alerts came up. A test fills the cloud, opens a window,
// goes to a folder through the sidebar, gives the command and lets rig.settle() finish the queued
// work before it looks. A finished attempt at a new folder, failed or not, ends in a reload, so
// the creation tests see the refreshed list as well. The storage service counts its calls and can
// be told to fail one.
class CloudFileWinNewFolderTest : public ::testing::Test {
 protected:
  testing::CloudFileWindowRig rig;
  // Refers into the rig, so it has to be declared after it: members are initialized in the order
  // of their declaration.
  testing::BrowserTestCloud& cloud = rig.cloud;
  AppLog::Capture log;
};

TEST_F(CloudFileWinNewFolderTest, TheNewFolderTakesTheFirstFreeNumberAndShowsAtOnce) {
  // Differs from "New Folder" only in case and still counts as taken. With number 2 taken as well,
  // the first free name is "New Folder (3)".
  cloud.putFolder("/Documents/NEW FOLDER");
  cloud.putFolder("/Documents/New Folder (2)");
  cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  CategoryModel& sidebar = window->categoryModel();
  sidebar.fetchMore(sidebar.indexOf("/Documents"));  // as the sidebar's view does on expanding it
  rig.clickSidebar(*window, "/Documents");
  // Selected beforehand to show that the reload after the creation keeps the selection and does
  // not move it to the new folder.
  rig.selectName(*window, "a.txt");

  window->fileCommands().newFolderMenuAction();
  rig.settle();

  // The backend's names end in a slash for folders, which tells a folder from a file of the same
  // name.
  EXPECT_TRUE(cloud.backend().names("/Documents").contains("New Folder (3)/"));
  EXPECT_TRUE(rig.rowNames(*window).contains("New Folder (3)"));
  EXPECT_EQ(rig.selectedNames(*window), QStringList{"a.txt"});
  EXPECT_TRUE(sidebar.indexOf("/Documents/New Folder (3)").isValid());
  EXPECT_TRUE(cloud.alerts().shown().empty());
}

TEST_F(CloudFileWinNewFolderTest, TwoCommandsInARowMakeTwoFolders) {
  cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  rig.clickSidebar(*window, "/Documents");

  window->fileCommands().newFolderMenuAction();
  // Given before the first command's work has settled. Each job receives only the plain base name
  // and finds a free one when it runs, so the second sees the first folder and takes number 2.
  window->fileCommands().newFolderMenuAction();
  rig.settle();

  const QStringList names = cloud.backend().names("/Documents");
  EXPECT_TRUE(names.contains("New Folder/")) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("New Folder (2)/")) << names.join(", ").toStdString();
  EXPECT_TRUE(cloud.alerts().shown().empty());
}

TEST_F(CloudFileWinNewFolderTest, ARefusedListingOrCreationShowsTheAlertAndTheWindowIsRefreshedAllTheSame) {
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  rig.clickSidebar(*window, "/Documents");
  const struct {
    const char* operation;
    const char* logged;
  } cases[] = {{"list", "Failed:Storage::getList:["}, {"mkdir", "Failed:Storage::mkdir:["}};
  for (const auto& [operation, logged] : cases) {
    SCOPED_TRACE(operation);
    const QString madeMeanwhile = QString(operation) + ".txt";
    // Put into the cloud behind the window's back, so its row can appear only if the list is
    // refreshed after the failure.
    cloud.putFile("/Documents/" + madeMeanwhile, "m");
    // One call fails and the later ones succeed. In the "list" round it is the listing for a free
    // name that fails, and the reload's own listing still goes through.
    rig.storageService().FailNext(operation, 500);
    const size_t alertsBefore = cloud.alerts().shown().size();

    window->fileCommands().newFolderMenuAction();
    rig.settle();

    // Exactly one alert: the reload that follows adds none.
    ASSERT_EQ(rig.alertMessages(alertsBefore), QStringList{"mkNewFolderFailMessage"});
    const AlertRequest alert = cloud.alerts().shown().back();
    EXPECT_EQ(alert.titleKey, "errorDialogTitle");
    EXPECT_EQ(alert.defaultButtonKey, "ok");
    EXPECT_TRUE(log.contains(logged));
    EXPECT_FALSE(cloud.backend().names("/Documents").contains("New Folder/"));
    EXPECT_TRUE(rig.rowNames(*window).contains(madeMeanwhile)) << "refreshed";
  }
}

TEST_F(CloudFileWinNewFolderTest, NothingIsMadeWithoutAFolderShownNorInTheTrashNorInASearchNorOffline) {
  cloud.putFile("/Old/gone.txt", "g");
  cloud.putInTrash("/Old/gone.txt");
  const struct {
    const char* name;
    // Brings a newly opened window into the state in which the command must do nothing.
    std::function<void(CloudFileWinController&)> go;
    const char* alert;  // empty: none
  } cases[] = {
      {"nothing shown", [](CloudFileWinController&) {}, ""},
      {"the trash", [&](CloudFileWinController& w) { rig.clickSidebar(w, "/Trash"); }, ""},
      {"a search of the trash",
       [&](CloudFileWinController& w) {
         rig.clickSidebar(w, "/Trash");
         w.navigation().searchFieldAction("gone");
       },
       ""},
      {"a search",
       [&](CloudFileWinController& w) {
         rig.clickSidebar(w, "/Documents");
         w.navigation().searchFieldAction("x");
       },
       ""},
      {"offline",
       [&](CloudFileWinController& w) {
         rig.clickSidebar(w, "/Documents");
         rig.state->onlineFlag = false;
       },
       "offlineErrorMessage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in each round before the window opens, so that the offline case does not depend on its
    // place in the table.
    rig.state->onlineFlag = true;
    const std::shared_ptr<CloudFileWinController> window = rig.open();
    c.go(*window);
    rig.settle();
    // Cleared only after the listings of the opening and of the navigation have settled, so the
    // counts below belong to the command alone.
    rig.storageService().ClearLog();
    const size_t alertsBefore = cloud.alerts().shown().size();

    window->fileCommands().newFolderMenuAction();
    rig.settle();

    EXPECT_EQ(rig.storageService().CountOf("mkdir"), 0u);
    EXPECT_EQ(rig.storageService().CountOf("list"), 0u) << "no reload either";
    EXPECT_EQ(rig.alertMessages(alertsBefore),
              QString(c.alert).isEmpty() ? QStringList() : QStringList{c.alert});
  }
}

TEST_F(CloudFileWinNewFolderTest, AReloadShowsWhatChangedInTheOrderShownKeepingTheSelection) {
  cloud.putFile("/Documents/a.txt", QByteArray(3000, 'a'));
  cloud.putFile("/Documents/b.txt", QByteArray(1000, 'b'));
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  CategoryModel& sidebar = window->categoryModel();
  sidebar.fetchMore(sidebar.indexOf("/Documents"));
  rig.clickSidebar(*window, "/Documents");
  window->viewOptions().sizeOrderMenuAction();
  rig.selectName(*window, "a.txt");
  // Adds to the selection, so both files are selected; b.txt goes to the trash below and must drop
  // out while a.txt stays.
  rig.selectName(*window, "b.txt");
  cloud.putFile("/Documents/c.txt", QByteArray(2000, 'c'));
  cloud.putFolder("/Documents/Sub");
  cloud.putInTrash("/Documents/b.txt");

  window->reloadMenuAction();
  rig.settle();

  // The folder comes first, then the files by growing size, 2000 before 3000 bytes; by name a.txt
  // would precede c.txt.
  EXPECT_EQ(rig.rowNames(*window), QStringList({"Sub", "c.txt", "a.txt"}));
  EXPECT_EQ(rig.selectedNames(*window), QStringList{"a.txt"});
  EXPECT_TRUE(sidebar.indexOf("/Documents/Sub").isValid());
  EXPECT_EQ(window->display().usedAmountText,
            formatObjects("%@ / %@", {Util::humanReadableSize(cloud.model().UsedBytes()), "50.0 GB"}));

  rig.state->onlineFlag = false;
  // Leaves out the calls of the reload above, so a count of zero shows that the offline one
  // stopped at its alert before listing.
  rig.storageService().ClearLog();
  window->reloadMenuAction();
  rig.settle();
  EXPECT_EQ(rig.alertMessages(), QStringList{"offlineErrorMessage"});
  EXPECT_EQ(rig.storageService().CountOf("list"), 0u);
}

// The engine's storage lists trash entries by their former paths, told apart by their numbers.
TEST(CloudFileWinReloadTest, AReloadOfTheTrashKeepsOnlyTheSelectedOneOfTwoEntriesOfTheSamePath) {
  testing::CloudFileWindowRig rig(1);
  testing::BrowserTestCloud& cloud = rig.cloud;
  // Trashing the same path twice leaves two entries that agree in path and name and differ only in
  // number.
  for (const char* bytes : {"first", "second"}) {
    cloud.putFile("/Old/x.txt", bytes);
    cloud.putInTrash("/Old/x.txt");
  }
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  rig.clickSidebar(*window, "/Trash");
  ASSERT_EQ(rig.rowNames(*window), QStringList({"x.txt", "x.txt"}));
  // Selected by row, as the name would fit both entries.
  window->fileSelection().select(window->fileListModel().index(1, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const FileItem::Ptr selected = window->fileListModel().fileItem(1);

  window->reloadMenuAction();
  rig.settle();

  const QModelIndexList rows = window->fileSelection().selectedRows();
  ASSERT_EQ(rows.size(), 1);
  // The number is compared because a selection restored by path would match both rows, or possibly
  // the wrong one.
  EXPECT_EQ(window->fileListModel().fileItem(rows.first().row())->fileNumber(), selected->fileNumber());
}

}  // namespace
}  // namespace kc
