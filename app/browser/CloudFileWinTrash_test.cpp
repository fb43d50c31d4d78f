// Delete, the drop onto the trash, restore, shred and shred all on windows of an account of the
// fake service through both backends; and the order in which the network commands ask, test the
// connection and refuse.
#include <gtest/gtest.h>

#include "AppLog.h"
#include "QtTestPrinters.h"
#include "SizeText.h"
#include "ThumbnailFileManager.h"
#include "UdmCodec.h"
#include "testsupport/CloudFileWindowRig.h"

namespace kc {
namespace {

using testing::BrowserTestCloud;
using testing::CloudFileWindowRig;

// For comparisons where the order of the backend's listing does not matter.
QStringList sorted(QStringList names) {
  names.sort();
  return names;
}

// Each call adds its row to the selection, so in the end all the rows are selected.
void selectAll(CloudFileWindowRig& rig, CloudFileWinController& window) {
  for (const QString& name : rig.rowNames(window)) rig.selectName(window, name);
}

// The backend's next calls of the kind fail until cleared: the HTTP storage's operation, or the
// engine's request code.
struct Refusal {
  // Each backend reads only its own field, so one value describes the same refusal for both.
  const char* morvaneOperation;
  uint16_t udmCode;
};
void refuse(BrowserTestCloud& cloud, const Refusal& refusal) {
  // Only the service behind the account gets the failures. The count of 100 is there to outlast
  // the calls of one command, so a repeated call fails as well; stopRefusing() must follow before
  // a call is expected to succeed.
  switch (cloud.storageType()) {
    case OrvantaStorage::kStorageType:
      cloud.backend().cloud().cloud().Udm().FailNext(refusal.udmCode,
                                                     {fakecloud::ServerFault::Kind::Result, -5}, 100);
      break;
    default:
      cloud.backend().cloud().cloud().Morvane().FailNext(refusal.morvaneOperation, 500, 100);
  }
}
void stopRefusing(BrowserTestCloud& cloud) {
  // Clears both services, so it need not know which one refuse() chose.
  cloud.backend().cloud().cloud().Udm().ClearFaults();
  cloud.backend().cloud().cloud().Morvane().ClearFaults();
}

// Trashed files big enough for the usage line to tell their shredding.
void putInTrash(BrowserTestCloud& cloud, const QStringList& paths) {
  // Each file is created first, as only an existing file can be moved to the trash.
  for (const QString& path : paths) {
    cloud.putFile(path, QByteArray(3000, 'x'));
    cloud.putInTrash(path);
  }
}

// The usage line shows the used bytes the service counts now.
bool showsTheUsageNow(BrowserTestCloud& cloud, CloudFileWinController& window) {
  // The line reads used amount, blank, slash, capacity. The added blank ends the used part, so a
  // longer amount that merely begins the same does not match.
  return window.display().usedAmountText.startsWith(Util::humanReadableSize(cloud.model().UsedBytes()) + " ");
}

TEST(CloudFileWinDeleteTest, DeleteStopsAtTheFirstFailureDropsTheCachedThumbnailsAndReloads) {
  // The same steps run on both backends, each with a new rig; the trace names the type that
  // failed.
  for (const qint64 storageType : {1, 2}) {
    SCOPED_TRACE(storageType);
    CloudFileWindowRig rig(storageType);
    BrowserTestCloud& cloud = rig.cloud;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) cloud.putFile(QString("/Documents/") + name, name);
    const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Documents");
    rig.selectName(*window, "a.txt");
    rig.selectName(*window, "c.txt");
    // The thumbnail of a.txt follows its file through the failure and the success; that of b.txt,
    // which is never selected, must survive both.
    for (const char* path : {"/Documents/a.txt$thumb", "/Documents/b.txt$thumb"})
      ThumbnailFileManager::sharedInstance().addList(path, "t.jpg", QDateTime::currentDateTime());
    const quint64 editRequests = window->display().nameEditRequestCount;

    // The refusal hits a.txt, the first of the two selected files, so the command must stop there
    // without trying c.txt.
    refuse(cloud, {"delete", fakecloud::udm::kDeleteToBin});
    window->fileCommands().deleteMenuAction();
    rig.settle();
    stopRefusing(cloud);

    EXPECT_EQ(sorted(cloud.backend().names("/Documents")), QStringList({"a.txt", "b.txt", "c.txt"}));
    ASSERT_EQ(rig.alertMessages(), QStringList{"removeFileFailMessage"});
    // A single alert with a single path shows that the failure was told once and that c.txt was
    // not reported as well.
    EXPECT_EQ(cloud.alerts().shown().back().messageArguments, QStringList{"/Documents/a.txt"});
    EXPECT_TRUE(ThumbnailFileManager::sharedInstance().isEntry("/Documents/a.txt$thumb"));
    EXPECT_TRUE(rig.selectedNames(*window).isEmpty());
    // The delete asks for row -1 once, and that request is the one added to the count.
    EXPECT_EQ(window->display().nameEditRequestCount, editRequests + 1) << "editing ended";
    EXPECT_EQ(window->display().nameEditRow, -1);

    // The failed delete cleared the selection, so the files must be selected again.
    rig.selectName(*window, "a.txt");
    rig.selectName(*window, "c.txt");
    // Put into the cloud behind the window's back: new.txt can only appear among the rows if the
    // window reads the folder again.
    cloud.putFile("/Documents/new.txt", "made meanwhile");
    window->fileCommands().deleteMenuAction();
    rig.settle();

    EXPECT_EQ(sorted(cloud.backend().names("/Documents")), QStringList({"b.txt", "new.txt"}));
    // Still the one alert of the failed attempt, so the second delete added none.
    EXPECT_EQ(rig.alertMessages().size(), 1);
    EXPECT_FALSE(ThumbnailFileManager::sharedInstance().isEntry("/Documents/a.txt$thumb"));
    EXPECT_TRUE(ThumbnailFileManager::sharedInstance().isEntry("/Documents/b.txt$thumb"));
    EXPECT_EQ(rig.rowNames(*window), QStringList({"b.txt", "new.txt"}));
  }
}

// The engine's storage can fail to list its trash; nothing is deleted, and the user is told.
TEST(CloudFileWinDeleteTest, ADeleteWhoseTrashCannotBeReadIsRefusedAloud) {
  CloudFileWindowRig rig(1);
  BrowserTestCloud& cloud = rig.cloud;
  AppLog::Capture log;
  cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Documents");
  rig.selectName(*window, "a.txt");
  // Set only after the window has opened and the file is selected, so that the failure meets the
  // delete and not the setup.
  cloud.backend().cloud().cloud().Udm().FailNext(fakecloud::udm::kBinSelect,
                                                 {fakecloud::ServerFault::Kind::Result, -5}, 3);

  window->fileCommands().deleteMenuAction();
  rig.settle();
  cloud.backend().cloud().cloud().Udm().ClearFaults();

  // The delete call itself was not made to fail, so the file is still there because the command
  // stopped before reaching it.
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList{"a.txt"});
  // The user gets the message of an ordinary failed delete with the first selected path; only the
  // log tells that the trash could not be read.
  ASSERT_EQ(rig.alertMessages(), QStringList{"removeFileFailMessage"});
  EXPECT_EQ(cloud.alerts().shown().back().messageArguments, QStringList{"/Documents/a.txt"});
  EXPECT_TRUE(log.contains("[M-00101]Failed:Storage::isGetTrashList"));
}

TEST(CloudFileWinDeleteTest, ADropOntoTheTrashRemovesThePathsDropsTheirThumbnailsAndReloadsBothWindows) {
  CloudFileWindowRig rig;
  BrowserTestCloud& cloud = rig.cloud;
  for (const char* name : {"a.txt", "b.txt"}) cloud.putFile(QString("/Documents/") + name, name);
  const std::shared_ptr<CloudFileWinController> source = rig.openAt("/Documents");
  const std::shared_ptr<CloudFileWinController> trash = rig.openAt("/Trash");
  // The destination is the folder the trash window shows, and the source window is named so that
  // it can be reloaded too.
  const DropRequest drop{.destFileItem = trash->parentFileItem(),
                         .source = source,
                         .dropFilePathList = {"/Documents/a.txt", "/Documents/b.txt"}};

  for (const QString& path : drop.dropFilePathList)
    ThumbnailFileManager::sharedInstance().addList(path + "$thumb", "t.jpg", QDateTime::currentDateTime());

  // The code 0 is not used here, as this rig runs on the HTTP storage, which goes by the
  // operation's name.
  refuse(cloud, {"delete", 0});
  trash->fileCommands().remove(drop);
  rig.settle();
  stopRefusing(cloud);
  ASSERT_EQ(rig.alertMessages(), QStringList{"removeFileFailMessage"});
  EXPECT_EQ(cloud.alerts().shown().back().messageArguments, QStringList{"/Documents/a.txt"});
  EXPECT_EQ(sorted(cloud.backend().names("/Documents")), QStringList({"a.txt", "b.txt"}));
  // The file was not removed, so its thumbnail must still be there.
  EXPECT_TRUE(ThumbnailFileManager::sharedInstance().isEntry("/Documents/a.txt$thumb"));

  // The same request can be used again because the failed drop left both files in place.
  trash->fileCommands().remove(drop);
  rig.settle();
  EXPECT_FALSE(ThumbnailFileManager::sharedInstance().isEntry("/Documents/a.txt$thumb"));
  EXPECT_FALSE(ThumbnailFileManager::sharedInstance().isEntry("/Documents/b.txt$thumb"));
  EXPECT_TRUE(cloud.backend().names("/Documents").isEmpty());
  // No command was given to the source window; its rows are gone because the drop reloads the
  // window the items came from.
  EXPECT_TRUE(rig.rowNames(*source).isEmpty()) << "the source reloaded";
  EXPECT_EQ(rig.rowNames(*trash), QStringList({"a.txt", "b.txt"}));
  EXPECT_EQ(rig.alertMessages().size(), 1);
}

TEST(CloudFileWinRestoreTest, RestoreStopsAtTheTakenNameWithTheStorageTypesMessage) {
  // The two messages name the file a different number of times: type 1 takes three arguments and
  // type 2 takes two, and each of them is "a.txt".
  const struct {
    qint64 storageType;
    const char* message;
    int nameCount;
  } cases[] = {{1, "restoreSameNameFailMessage_orvan", 3}, {2, "restoreSameNameFailMessage_morvane", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storageType);
    CloudFileWindowRig rig(c.storageType);
    BrowserTestCloud& cloud = rig.cloud;
    for (const char* name : {"a.txt", "b.txt"}) {
      cloud.putFile(QString("/Old/") + name, name);
      cloud.putInTrash(QString("/Old/") + name);
    }
    // Created again after the first a.txt went to the trash, so the trashed one finds its old
    // place taken.
    cloud.putFile("/Old/a.txt", "taken again");
    const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Trash");
    selectAll(rig, *window);

    window->fileCommands().restoreMenuAction();
    rig.settle();

    ASSERT_EQ(rig.alertMessages(), QStringList{c.message});
    EXPECT_EQ(cloud.alerts().shown().back().messageArguments, QStringList(c.nameCount, "a.txt"));
    EXPECT_EQ(cloud.backend().names("/Old"), QStringList{"a.txt"});
    // The place of b.txt is free, yet it is still in the trash: the command stopped at a.txt and
    // did not skip it.
    EXPECT_EQ(sorted(cloud.backend().trashPaths()), QStringList({"/Old/a.txt", "/Old/b.txt"}));
    EXPECT_TRUE(rig.selectedNames(*window).isEmpty());

    // Restored alone, b.txt goes through, so only the stop had held it back.
    rig.selectName(*window, "b.txt");
    window->fileCommands().restoreMenuAction();
    rig.settle();
    EXPECT_EQ(sorted(cloud.backend().names("/Old")), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(rig.rowNames(*window), QStringList{"a.txt"}) << "reloaded";
    EXPECT_EQ(rig.alertMessages().size(), 1);
  }
}

TEST(CloudFileWinShredTest, ShredAsksThenStopsAtTheFirstFailureAndRefreshesTheFolderAndTheUsage) {
  for (const qint64 storageType : {1, 2}) {
    SCOPED_TRACE(storageType);
    CloudFileWindowRig rig(storageType);
    BrowserTestCloud& cloud = rig.cloud;
    // Three entries serve the whole test: a refused attempt must keep all of them, and shredding
    // two later must leave just c.txt.
    putInTrash(cloud, {"/Old/a.txt", "/Old/b.txt", "/Old/c.txt"});
    const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Trash");
    selectAll(rig, *window);
    const QString usageBefore = window->display().usedAmountText;

    // Queues one answer only. A question without a queued answer gets the default button, so the
    // later shreds go ahead.
    cloud.alerts().answerNext(Alerts::kAlternateButton);
    window->fileCommands().shredMenuAction();
    rig.settle();
    EXPECT_EQ(rig.alertMessages(), QStringList{"shredConfirmMessage"});
    EXPECT_EQ(cloud.backend().trashPaths().size(), 3);

    // The path as the backend lists the trash item.
    const QString firstPath = window->fileListModel().fileItem(0)->path();
    refuse(cloud, {"trash/delete", fakecloud::udm::kBinDelete});
    window->fileCommands().shredMenuAction();
    rig.settle();
    stopRefusing(cloud);

    // The argument is the number of alerts to skip. The declined question was the first, so 1
    // leaves the second question and its failure; after these three, 3 leaves only the question of
    // the last shred.
    EXPECT_EQ(rig.alertMessages(1), QStringList({"shredConfirmMessage", "shredFailMessage"}));
    EXPECT_EQ(cloud.alerts().shown().back().messageArguments, QStringList{firstPath});
    // Only the end is compared, as the backend may list the entry with something before its former
    // path.
    EXPECT_TRUE(firstPath.endsWith("/Old/a.txt")) << firstPath.toStdString();
    EXPECT_EQ(cloud.backend().trashPaths().size(), 3);
    EXPECT_TRUE(rig.selectedNames(*window).isEmpty());

    // The refused shred cleared the selection, so the two entries are selected anew.
    rig.selectName(*window, "a.txt");
    rig.selectName(*window, "b.txt");
    window->fileCommands().shredMenuAction();
    rig.settle();
    EXPECT_EQ(rig.alertMessages(3), QStringList{"shredConfirmMessage"});
    EXPECT_EQ(cloud.backend().trashPaths(), QStringList{"/Old/c.txt"});
    EXPECT_EQ(rig.rowNames(*window), QStringList{"c.txt"});
    // Two files of 3000 bytes are gone, so the text must differ from the first one; the next check
    // ties it to the amount the service counts now.
    EXPECT_NE(window->display().usedAmountText, usageBefore);
    EXPECT_TRUE(showsTheUsageNow(cloud, *window)) << window->display().usedAmountText.toStdString();
  }
}

TEST(CloudFileWinShredTest, ShredAllEmptiesTheTrashAfterTheQuestionAndTellsAFailure) {
  for (const qint64 storageType : {1, 2}) {
    SCOPED_TRACE(storageType);
    CloudFileWindowRig rig(storageType);
    BrowserTestCloud& cloud = rig.cloud;
    putInTrash(cloud, {"/Old/a.txt", "/Old/b.txt"});
    const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Trash");
    const QString usageBefore = window->display().usedAmountText;

    // Declines the first question only; the second call below is answered with the default button.
    cloud.alerts().answerNext(Alerts::kAlternateButton);
    window->fileCommands().shredAllMenuAction();
    rig.settle();
    EXPECT_EQ(cloud.backend().trashPaths().size(), 2);

    window->fileCommands().shredAllMenuAction();
    rig.settle();
    // One question for each call and no failure message.
    EXPECT_EQ(rig.alertMessages(), QStringList({"shredAllConfirmMessage", "shredAllConfirmMessage"}));
    EXPECT_TRUE(cloud.backend().trashPaths().isEmpty());
    EXPECT_TRUE(rig.rowNames(*window).isEmpty());
    // Emptying the trash must also reach the usage line, not only the rows.
    EXPECT_NE(window->display().usedAmountText, usageBefore);
    EXPECT_TRUE(showsTheUsageNow(cloud, *window)) << window->display().usedAmountText.toStdString();
  }
}

TEST(CloudFileWinShredTest, AFailedShredAllIsToldAndTheWindowRefreshedAllTheSame) {
  CloudFileWindowRig rig;
  BrowserTestCloud& cloud = rig.cloud;
  cloud.putFile("/Old/a.txt", "a");
  cloud.putInTrash("/Old/a.txt");
  const std::shared_ptr<CloudFileWinController> window = rig.openAt("/Trash");
  // Trashed after the window has listed the trash, so b.txt is among its rows only if the window
  // is refreshed after the failure.
  cloud.putFile("/Old/b.txt", "b");
  cloud.putInTrash("/Old/b.txt");
  rig.storageService().FailNext("trash/delete", 500);

  window->fileCommands().shredAllMenuAction();
  rig.settle();

  EXPECT_EQ(rig.alertMessages(), QStringList({"shredAllConfirmMessage", "shredAllFailMessage"}));
  // Both entries are still in the trash, and the second one shows that the listing was read anew.
  EXPECT_EQ(rig.rowNames(*window), QStringList({"a.txt", "b.txt"}));
}

// Shred asks before it tests the connection, shred all after; the others only test it.
TEST(CloudFileWinOfflineTest, TheNetworkCommandsRefuseOfflineInTheirOrderAndCallNothing) {
  CloudFileWindowRig rig;
  BrowserTestCloud& cloud = rig.cloud;
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Old/x.txt", "x");
  cloud.putInTrash("/Old/x.txt");
  const std::shared_ptr<CloudFileWinController> documents = rig.openAt("/Documents");
  rig.selectName(*documents, "a.txt");
  // Gives the paste case something to paste, so that it is the missing connection that stops it.
  documents->fileCommands().cut();
  const std::shared_ptr<CloudFileWinController> trash = rig.openAt("/Trash");
  rig.selectName(*trash, "x.txt");
  // The alerts are listed in the order they must appear. Shred's question is answered with the
  // default button and the offline alert follows; shred all is refused before its question.
  const struct {
    const char* name;
    std::function<void()> run;
    QStringList alerts;
  } cases[] = {
      {"paste", [&] { documents->fileCommands().paste(); }, {"offlineErrorMessage"}},
      {"delete", [&] { documents->fileCommands().deleteMenuAction(); }, {"offlineErrorMessage"}},
      {"rename", [&] { documents->nameEditing().renameMenuAction(); }, {"offlineErrorMessage"}},
      {"shared link", [&] { documents->menuCommands().sharedLinkMenuAction(); }, {"offlineErrorMessage"}},
      {"restore", [&] { trash->fileCommands().restoreMenuAction(); }, {"offlineErrorMessage"}},
      {"shred",
       [&] { trash->fileCommands().shredMenuAction(); },
       {"shredConfirmMessage", "offlineErrorMessage"}},
      {"shred all", [&] { trash->fileCommands().shredAllMenuAction(); }, {"offlineErrorMessage"}},
  };
  // Switched off only now, as opening the windows and listing their folders need the service.
  rig.state->onlineFlag = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the requests checked below are those of this command alone.
    rig.storageService().ClearLog();
    const size_t alertsBefore = cloud.alerts().shown().size();
    // An unchanged count shows that a refused delete has not ended a name edit and that a refused
    // rename has not begun one.
    const quint64 editRequests = documents->display().nameEditRequestCount;

    c.run();
    rig.settle();

    EXPECT_EQ(rig.alertMessages(alertsBefore), c.alerts);
    EXPECT_TRUE(rig.storageService().Requests().empty());
    EXPECT_EQ(documents->display().nameEditRequestCount, editRequests);
  }
  // Checked once after all the cases: the cut file and the trashed one are still where the setup
  // put them.
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList{"a.txt"});
  EXPECT_EQ(cloud.backend().trashPaths(), QStringList{"/Old/x.txt"});
}

}  // namespace
}  // namespace kc
