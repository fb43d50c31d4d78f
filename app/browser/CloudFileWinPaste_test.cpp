// Cut and paste, and the drop that moves items, on windows of an account of the fake service
// through both backends: the loop that stops at the name taken, the items skipped, the folder that
// cannot go into itself (where it comes in the list), and the refreshes.
#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "Server.h"
#include "ThumbnailFileManager.h"
#include "testsupport/CloudFileWindowRig.h"

namespace kc {
namespace {

using testing::CloudFileWindowRig;

// Adds the entry under the path plus "$thumb", the same key thumbnailCached() asks for, so a test
// can tell whether a move dropped it. No picture is made here: the tests look only at the entry.
void cacheThumbnailOf(const QString& path) {
  ThumbnailFileManager::sharedInstance().addList(path + "$thumb", "cached.jpg", QDateTime::currentDateTime());
}

// Asks the backend rather than a window, so it shows what was really moved even if no window
// reloaded. Sorting makes the result independent of listing order; capitals sort before small
// letters, so "Folder2/" comes before "a.txt".
QStringList namesIn(testing::BrowserTestCloud& cloud, const QString& folder) {
  QStringList names = cloud.backend().names(folder);
  names.sort();
  return names;
}

bool thumbnailCached(const QString& path) {
  return ThumbnailFileManager::sharedInstance().isEntry(path + "$thumb");
}

TEST(CloudFileWinPasteTest, PasteStopsAtTheTakenNameWithTheStorageTypesMessageAndReloads) {
  const struct {
    qint64 storageType;
    const char* message;
    // How many times the taken name fills the message's arguments: with 3, the alert must carry
    // b.txt, b.txt, b.txt.
    int nameCount;
  } cases[] = {{1, "moveSameNameFailMessage_orvan", 3}, {2, "moveSameNameFailMessage_morvane", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storageType);
    CloudFileWindowRig rig(c.storageType);
    testing::BrowserTestCloud& cloud = rig.cloud;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) cloud.putFile(QString("/Documents/") + name, name);
    cloud.putFile("/Photos/b.txt", "taken");
    const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Documents");
    // c.txt is selected first and yet must stay behind, which shows that the paste does not follow
    // the order of selection: a.txt moves, b.txt fails, c.txt is never tried.
    for (const char* name : {"c.txt", "a.txt", "b.txt"}) rig.selectName(*window, name);
    window->fileCommands().cut();
    for (const char* name : {"a.txt", "b.txt"}) cacheThumbnailOf(QString("/Documents/") + name);
    // paste() takes its destination from the folder the window shows when it is called, so the
    // navigation has to be finished first.
    window->navigation().addressTextFieldAction("/Photos");
    rig.settle();

    window->fileCommands().paste();
    rig.settle();

    EXPECT_EQ(namesIn(cloud, "/Photos"), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(namesIn(cloud, "/Documents"), QStringList({"b.txt", "c.txt"}));
    ASSERT_EQ(rig.alertMessages(), QStringList{c.message});
    const AlertRequest alert = cloud.alerts().shown().back();
    EXPECT_EQ(alert.titleKey, "errorDialogTitle");
    EXPECT_EQ(alert.defaultButtonKey, "ok");
    EXPECT_EQ(alert.messageArguments, QStringList(c.nameCount, "b.txt"));
    // The cut list is emptied as soon as the run starts, whatever its outcome: b.txt and c.txt
    // must be cut again to be moved.
    EXPECT_TRUE(window->fileCommands().cutFileItems().isEmpty());
    EXPECT_EQ(rig.rowNames(*window), QStringList({"a.txt", "b.txt"})) << "reloaded";
    // A thumbnail is dropped only after its own move succeeded, so the failed b.txt keeps its
    // entry.
    EXPECT_FALSE(thumbnailCached("/Documents/a.txt"));
    EXPECT_TRUE(thumbnailCached("/Documents/b.txt")) << "not moved";
  }
}

class CloudFileWinPasteMorvaneTest : public ::testing::Test {
 protected:
  CloudFileWindowRig rig;
  // Bound to a member of the rig, so it must stay declared after it: members are initialized in
  // declaration order.
  testing::BrowserTestCloud& cloud = rig.cloud;
};

// The cases share one account and their order matters: the first three leave the tree as it was,
// and the last takes Folder out of /Documents. That last one also shows that paths are compared by
// whole components, since "/Documents/Folder2" begins with "/Documents/Folder" without lying below
// it.
TEST_F(CloudFileWinPasteMorvaneTest, AnItemAlreadyThereIsSkippedAndAFolderNeverGoesIntoItself) {
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFolder("/Documents/Folder/Sub");
  cloud.putFolder("/Documents/Folder2");
  const struct {
    const char* name;
    const char* cut;
    const char* pasteInto;
    QStringList alerts;
    QStringList argument;
    bool moves;
  } cases[] = {
      {"where it lies", "a.txt", "/Documents", {}, {}, false},
      {"into itself", "Folder", "/Documents/Folder", {"moveFailMessage"}, {"Folder"}, false},
      {"below itself", "Folder", "/Documents/Folder/Sub", {"moveFailMessage"}, {"Folder"}, false},
      // Last: the folder moves.
      {"into a sibling whose name begins with its own", "Folder", "/Documents/Folder2", {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Documents");
    rig.selectName(*window, c.cut);
    window->fileCommands().cut();
    window->navigation().addressTextFieldAction(c.pasteInto);
    rig.settle();
    // Cleared after the navigation, so that the "list" and "move" requests counted below come from
    // the paste and not from opening the folders.
    rig.storageService().ClearLog();
    // Alerts pile up over the cases; the count taken here lets the check read only those of this
    // paste.
    const size_t alertsBefore = cloud.alerts().shown().size();

    window->fileCommands().paste();
    rig.settle();

    // Tells a refusal made locally from one made by the cloud: a skipped item or a folder going
    // into itself must send no move request at all.
    EXPECT_EQ(rig.storageService().CountOf("move") > 0, c.moves);
    EXPECT_EQ(rig.alertMessages(alertsBefore), c.alerts);
    if (!c.argument.isEmpty()) {
      EXPECT_EQ(cloud.alerts().shown().back().messageArguments, c.argument);
    }
    EXPECT_TRUE(window->fileCommands().cutFileItems().isEmpty());
    EXPECT_GE(rig.storageService().CountOf("list"), 1u) << "reloaded";
  }
  EXPECT_EQ(namesIn(cloud, "/Documents"), QStringList({"Folder2/", "a.txt"}));
  EXPECT_EQ(namesIn(cloud, "/Documents/Folder2/Folder"), QStringList({"Sub/"}));
}

TEST_F(CloudFileWinPasteMorvaneTest, PasteRefusesOfflineAndKeepsTheCutItems) {
  cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Documents");
  rig.selectName(*window, "a.txt");
  window->fileCommands().cut();
  rig.state->onlineFlag = false;

  window->fileCommands().paste();
  rig.settle();

  EXPECT_EQ(rig.alertMessages(), QStringList{"offlineErrorMessage"});
  // The window still shows /Documents, where a paste that got past the guard would skip a.txt and
  // empty the cut list. The item left shows that the guard returned first.
  EXPECT_EQ(window->fileCommands().cutFileItems().size(), 1);
}

TEST_F(CloudFileWinPasteMorvaneTest, ADropMovesThePathsStopsAtTheFirstFailureAndReloadsBothWindows) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) cloud.putFile(QString("/Documents/") + name, name);
  cloud.putFile("/Photos/b.txt", "taken");
  cloud.putFolder("/Documents/Folder");
  const std::shared_ptr<CloudFileWinController> source = rig.openAt("/Documents");
  const std::shared_ptr<CloudFileWinController> target = rig.openAt("/Photos");
  // Added once both windows have listed their folders and not part of the drop, so a row named
  // new.txt can only come from a reload.
  cloud.putFile("/Documents/new.txt", "made meanwhile");
  cloud.putFile("/Photos/new.txt", "made meanwhile");
  cacheThumbnailOf("/Documents/a.txt");

  // A drop carries its own paths and leaves the cut list alone. The request's source is locked
  // when the move ends, so the window has to be alive then to be reloaded.
  target->fileCommands().move(
      {.destFileItem = target->parentFileItem(),
       .source = source,
       .dropFilePathList = {"/Documents/a.txt", "/Documents/b.txt", "/Documents/c.txt"}});
  rig.settle();

  EXPECT_EQ(namesIn(cloud, "/Photos"), QStringList({"a.txt", "b.txt", "new.txt"}));
  EXPECT_EQ(rig.alertMessages(), QStringList{"moveSameNameFailMessage_morvane"});
  EXPECT_FALSE(thumbnailCached("/Documents/a.txt"));
  EXPECT_TRUE(rig.rowNames(*source).contains("new.txt")) << "the source reloaded";
  EXPECT_TRUE(rig.rowNames(*target).contains("new.txt")) << "the target reloaded";

  // A folder dropped onto itself fails where it comes: the file before it moves, the one after
  // stays.
  const std::shared_ptr<CloudFileWinController> inside = rig.openAt("/Documents/Folder");
  rig.storageService().ClearLog();
  inside->fileCommands().move(
      {.destFileItem = inside->parentFileItem(),
       .source = source,
       .dropFilePathList = {"/Documents/c.txt", "/Documents/Folder", "/Documents/new.txt"}});
  rig.settle();
  // Skips the first drop's alert, which is still in the list at index 0.
  EXPECT_EQ(rig.alertMessages(1), QStringList{"moveFailMessage"});
  EXPECT_EQ(cloud.alerts().shown().back().messageArguments, QStringList{"Folder"});
  EXPECT_EQ(namesIn(cloud, "/Documents/Folder"), QStringList{"c.txt"});
  // new.txt could have moved, as nothing in Folder has its name; it stays because the loop ended
  // at Folder. b.txt is left from the first drop.
  EXPECT_EQ(namesIn(cloud, "/Documents"), QStringList({"Folder/", "b.txt", "new.txt"}));
}

}  // namespace
}  // namespace kc
