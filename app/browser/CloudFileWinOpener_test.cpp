// Opening cloud files from a window on an account of the fake service, with a recording desktop:
// the double click on a folder or a file, the sync test against the account's extension lists, a synced file
// opened from its sync folder (as new there, newer in the cloud, missing), any other file downloaded into a
// fresh temporary folder or handed to the Download button, and an alert and the file manager when the desktop
// does not open it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include "CloudFileWindowView.h"
#include "ImageBrowserView.h"
#include "ListTableView.h"

#include "FileManagerUtil.h"
#include "Paths.h"
#include "QtTestPrinters.h"
#include "UserDefaults.h"
#include "testsupport/CloudFileWindowTest.h"
#include "testsupport/LocalFiles.h"
#include "testsupport/RecordingWorkspace.h"
#include "testsupport/TransferRig.h"

namespace kc {
namespace {

// The storage type that selects the second backend for the parameterized tests below.
constexpr qint64 kOrvanta = 1;
// The cloud date the local files are dated around: the same, 3600 seconds earlier (an old copy) or
// 60 seconds later (a newer one). Whole seconds let it be compared exactly with a date read back
// from the disk.
const QDateTime kCloudDate = QDateTime::fromSecsSinceEpoch(1600000000);

// The files below a folder, as "relative path=bytes", sorted.
QStringList filesBelow(const QString& folder) {
  QStringList files;
  // Hidden files count too, so a leftover under a dotted name would show in the comparisons. A
  // folder that does not exist gives an empty list, which is how an unused Trash reads.
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Cuts the folder and the slash after it: below "/h/Sync", "/h/Sync/docs/a.txt" becomes
    // "docs/a.txt".
    files.append(path.mid(folder.size() + 1) + "=" + QString::fromUtf8(testing::readFile(path)));
  }
  // The iterator promises no order, and the expected lists are written sorted.
  files.sort();
  return files;
}

// The date is set after the bytes, since writing moves it. A failed assertion leaves this helper
// but does not stop the test that called it.
void writeDated(const QString& path, const QByteArray& bytes, const QDateTime& date) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  testing::writeFile(path, bytes);
  ASSERT_TRUE(Util::setModificationDate(path, date));
}

// A plain class, not a gtest fixture, so that the parameterized tests can build it with their
// storage type while OpenCloudFileTest holds one as a member.
class OpenFixture {
 public:
  explicit OpenFixture(qint64 storageType = MorvaneStorage::kStorageType) : rig(storageType) {}

  // A window showing the cloud folder, opening files through the recording desktop.
  void show(const QString& folder) {
    window = rig.open();
    window->opener().setWorkspace(workspace);
    rig.showFolder(*window, folder);
  }
  FileItem::Ptr item(const QString& name) {
    for (const FileItem::Ptr& child : window->parentFileItem()->children())
      if (child->name() == name) return child;
    // ASSERT_ macros return void and cannot be used in a function with a result, so a missing name
    // is recorded as a failure here.
    ADD_FAILURE() << name.toStdString();
    return nullptr;
  }
  // Calls openCloudFile directly, past the row lookup and the online check; settling then lets
  // pending work finish before the test looks at the results.
  void open(const QString& name, const QString& application = {}) {
    window->opener().openCloudFile(item(name), application);
    rig.settle();
  }
  // The Trash of the test's home, which the old copies go to.
  static QString trash() { return qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files"; }
  static QString home() { return Paths::homeDirectory(); }

  // Declared first because `cloud` refers into it; the window, declared last, is released before
  // the rig.
  testing::TransferRig rig;
  testing::BrowserTestCloud& cloud = rig.cloud;
  const std::shared_ptr<testing::RecordingWorkspace> workspace =
      std::make_shared<testing::RecordingWorkspace>();
  std::shared_ptr<CloudFileWinController> window;
};

// The open commands of a window on an account of the fake service, driven without its view.
class CloudFileWinOpenerTest : public testing::CloudFileWindowTest {};

// One window goes through the three outcomes of a double click in turn, so the later expectations
// build on the earlier clicks.
TEST_F(CloudFileWinOpenerTest, ADoubleClickEntersAFolderOpensAFileAndDoesNothingInTheTrash) {
  cloud.putFile("/Documents/Sub/inner.txt", "i");
  cloud.putFile("/Documents/note.txt", "n");
  cloud.putFolder("/Old/Folder");
  cloud.putInTrash("/Old/Folder");
  const QString note = keepLocalCopy("/Documents/note.txt");
  CloudFileWinController& controller = open();
  rig.clickSidebar(*window, "/Documents");

  controller.opener().fileTableViewDoubleClickAction(rowOf("note.txt"));
  EXPECT_EQ(desktop->calls, QStringList{"open " + note});
  // rowCount() is one past the last row, the nearest row that must be ignored.
  controller.opener().fileTableViewDoubleClickAction(
      controller.fileListModel().rowCount());  // below the rows
  controller.opener().fileTableViewDoubleClickAction(rowOf("Sub"));
  rig.settle();
  EXPECT_EQ(shownPath(), "/Documents/Sub");
  // Sub holds inner.txt alone.
  EXPECT_EQ(controller.fileListModel().rowCount(), 1);
  EXPECT_TRUE(controller.commandState(WindowCommand::Up).enabled);
  controller.navigation().parentButtonAction();
  rig.settle();
  EXPECT_EQ(shownPath(), "/Documents");

  rig.clickSidebar(*window, "/Trash");
  ASSERT_EQ(controller.fileListModel().rowCount(), 1);
  EXPECT_TRUE(controller.display().placeColumnVisible);
  EXPECT_FALSE(controller.commandState(WindowCommand::Upload).enabled);
  selectRows({0});
  EXPECT_FALSE(controller.commandState(WindowCommand::Download).enabled);
  // The path alone would not reveal a navigation that ended at the same place; the length of the
  // history does.
  const qsizetype entries = controller.navigation().history().size();
  controller.opener().fileTableViewDoubleClickAction(0);
  rig.settle();
  EXPECT_EQ(shownPath(), "/Trash");
  EXPECT_EQ(controller.navigation().history().size(), entries);
  // Still the one call made for note.txt.
  EXPECT_EQ(desktop->calls.size(), 1);
}

class OpenSyncedFileTest : public ::testing::TestWithParam<qint64> {};

// The four files cover the outcomes of the date test: equal dates and a newer local file open as
// they are, while an older copy and a missing one are fetched first.
TEST_P(OpenSyncedFileTest, OpensFromTheSyncFolderFetchingANewerCloudCopyFirst) {
  OpenFixture f(GetParam());
  const QString docs = f.home() + "/Sync/docs";
  f.cloud.putFile("/Sync/docs/same.txt", "cloud same", kCloudDate);
  f.cloud.putFile("/Sync/docs/newer.txt", "cloud newer", kCloudDate);
  f.cloud.putFile("/Sync/docs/missing.txt", "cloud missing", kCloudDate);
  f.cloud.putFile("/Sync/docs/local-newer.txt", "cloud old", kCloudDate);
  writeDated(docs + "/same.txt", "local same", kCloudDate);
  writeDated(docs + "/newer.txt", "local old", kCloudDate.addSecs(-3600));
  writeDated(docs + "/local-newer.txt", "local new", kCloudDate.addSecs(60));
  f.show("/Sync/docs");

  for (const char* name : {"same.txt", "local-newer.txt", "newer.txt"}) f.open(name);
  // The missing file is opened with a named application, which shows that the choice survives the
  // download.
  f.window->opener().openCloudFile(f.item("missing.txt"), "/apps/editor.desktop");
  f.rig.settle();

  EXPECT_EQ(
      f.workspace->calls,
      (QStringList{"open " + docs + "/same.txt", "open " + docs + "/local-newer.txt",
                   "open " + docs + "/newer.txt", "openWith " + docs + "/missing.txt /apps/editor.desktop"}));
  EXPECT_EQ(filesBelow(docs), (QStringList{"local-newer.txt=local new", "missing.txt=cloud missing",
                                           "newer.txt=cloud newer", "same.txt=local same"}));
  // The fetched copy takes the cloud's date, so the next open finds equal dates and does not
  // fetch.
  EXPECT_EQ(QFileInfo(docs + "/newer.txt").lastModified(), kCloudDate);
  // Of the two fetched files, newer.txt alone had an old copy to replace.
  EXPECT_EQ(filesBelow(f.trash()), QStringList{"newer.txt=local old"});
  EXPECT_EQ(f.rig.alertMessages(), QStringList()) << "no question: the file is synced";
  EXPECT_EQ(filesBelow(Util::temporaryDirectory()), QStringList())
      << "the fresh copies went into the sync folder";
}

// Enter and Return in either view open the selected row as a double click does: a folder is
// entered, a file opened.
TEST_P(OpenSyncedFileTest, EnterAndReturnOpenTheSelectedFolderOrFileInEitherView) {
  OpenFixture f(GetParam());
  f.cloud.putFile("/Sync/a.txt", "a", kCloudDate);
  f.cloud.putFolder("/Sync/sub");
  f.show("/Sync");
  // The keys go to the real item views, so this test needs the window's view, shown and exposed.
  CloudFileWindowView view(f.window);
  f.window->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QString local = f.home() + "/Sync/a.txt";

  // Two cases cover both views and both keys without running all four pairs.
  const struct {
    const char* name;
    bool iconView;
    Qt::Key key;
  } cases[] = {{"list, Return", false, Qt::Key_Return}, {"icon, Enter", true, Qt::Key_Enter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.workspace->calls.clear();
    if (c.iconView)
      f.window->viewOptions().iconViewMenuAction();
    else
      f.window->viewOptions().listViewMenuAction();
    QAbstractItemView* itemView = c.iconView ? static_cast<QAbstractItemView*>(view.imageBrowserView())
                                             : static_cast<QAbstractItemView*>(view.fileTableView());
    // Lets the switch of view take effect before keys are sent to the chosen one.
    QCoreApplication::processEvents();

    f.rig.selectName(*f.window, "a.txt");
    QTest::keyClick(itemView, c.key);
    f.rig.settle();
    // The first case has to fetch the file and the second finds it current; the desktop gets the
    // same call in both.
    EXPECT_EQ(f.workspace->calls, QStringList{"open " + local});
    EXPECT_EQ(testing::readFile(local), "a");

    // Opening needs exactly one selected row, so a.txt must not stay selected beside the folder.
    f.window->fileSelection().clearSelection();
    f.rig.selectName(*f.window, "sub");
    QTest::keyClick(itemView, c.key);
    f.rig.settle();
    EXPECT_EQ(f.window->parentFileItem()->path(), "/Sync/sub");
    // Back to /Sync, where the next case looks for its rows.
    f.window->navigation().prevButtonAction();
    f.rig.settle();
  }
  EXPECT_EQ(f.rig.alertMessages(), QStringList());
  f.window->viewOptions().listViewMenuAction();
}

// The test names end in the backend's name instead of an index, as in
// EnterAndReturnOpenTheSelectedFolderOrFileInEitherView/Orvanta.
INSTANTIATE_TEST_SUITE_P(Backends, OpenSyncedFileTest,
                         ::testing::Values(kOrvanta, MorvaneStorage::kStorageType),
                         [](const ::testing::TestParamInfo<qint64>& info) {
                           return info.param == kOrvanta ? "Orvanta" : "Morvane";
                         });

// Cases that run on the fixture's default backend. gtest builds the object anew for each test, so
// accounts and recorded calls do not carry over.
class OpenCloudFileTest : public ::testing::Test {
 protected:
  OpenFixture f;
  testing::BrowserTestCloud& cloud = f.cloud;
};

// No local folder is prepared, so "new", "deep" and "er" have to be made before the download can
// land.
TEST_F(OpenCloudFileTest, ASyncedFileMissingLocallyGetsItsFoldersMade) {
  cloud.putFile("/Sync/new/deep/er/a.txt", "deep", kCloudDate);
  f.show("/Sync/new/deep/er");

  f.open("a.txt");

  const QString local = f.home() + "/Sync/new/deep/er/a.txt";
  EXPECT_EQ(f.workspace->calls, QStringList{"open " + local});
  EXPECT_EQ(testing::readFile(local), "deep");
}

TEST_F(OpenCloudFileTest, AFailedDownloadOfANewerCloudCopyKeepsTheOldFile) {
  const QString docs = f.home() + "/Sync/docs";
  cloud.putFile("/Sync/docs/newer.txt", "cloud newer", kCloudDate);
  writeDated(docs + "/newer.txt", "local old", kCloudDate.addSecs(-3600));
  f.show("/Sync/docs");
  // Refuses the start of the download, after the listing has already shown that the cloud copy is
  // newer.
  f.rig.storageService().FailNext("download/begin", 500);

  f.open("newer.txt");

  EXPECT_EQ(f.workspace->calls, QStringList());
  EXPECT_EQ(filesBelow(docs), QStringList{"newer.txt=local old"});
  EXPECT_EQ(QFileInfo(docs + "/newer.txt").lastModified(), kCloudDate.addSecs(-3600));
  // An empty Trash shows that the old copy was not moved ahead of the download.
  EXPECT_EQ(filesBelow(f.trash()), QStringList());
  // One alert, from the transfers; the opener adds none of its own for a download that failed.
  EXPECT_EQ(f.rig.alertMessages(), QStringList{"downloadFileFailMessage"});
}

// The account sends no list for the Desktop's category; the sync then keeps every Desktop file in
// the desktop folder, and opening one goes there too.
TEST_F(OpenCloudFileTest, ADesktopFileOpensFromTheDesktopFolderWithTheAccountsDefaultLists) {
  UserDefaults::standardUserDefaults().setObject(true, "syncDesktop");
  cloud.putFile("/Desktop/a.docx", "cloud", kCloudDate);
  const QString local = Paths::userFolder(Paths::UserFolder::Desktop) + "/a.docx";
  // Dated like the cloud copy, so the open needs no download, and the path alone shows which
  // folder was chosen.
  writeDated(local, "local", kCloudDate);
  f.show("/Sync");

  // The item is made by hand: openCloudFile works from its path and name and does not need it in
  // the folder shown.
  f.window->opener().openCloudFile(FileItem::make("/Desktop/a.docx", "a.docx", false, nullptr), {});
  f.rig.settle();

  EXPECT_EQ(f.workspace->calls, QStringList{"open " + local});
  EXPECT_EQ(f.rig.alertMessages(), QStringList());
  EXPECT_EQ(filesBelow(Util::temporaryDirectory()), QStringList());
}

TEST_F(OpenCloudFileTest, AFileNotSyncedOpensFromAFreshTemporaryFolderEachTime) {
  // "bin" is in no category of the account: the Documents root does not sync it.
  cloud.putFile("/Documents/a.bin", "first", kCloudDate);
  // The same name in another folder, so that both copies would collide in a shared temporary
  // folder.
  cloud.putFile("/Documents/other/a.bin", "second", kCloudDate);
  f.show("/Documents");

  f.open("a.bin");
  ASSERT_EQ(f.workspace->calls.size(), 1);
  // A recorded call reads "open " and then the path; the rest is the temporary copy's path.
  const QString firstCopy = f.workspace->calls[0].mid(QString("open ").size());
  EXPECT_EQ(testing::readFile(firstCopy), "first");
  // Stands for an application that still holds the first copy; the second open must leave these
  // bytes alone.
  testing::writeFile(firstCopy, "edited in the application");

  f.window->navigation().addressTextFieldAction("/Documents/other");
  f.rig.settle();
  f.open("a.bin");
  ASSERT_EQ(f.workspace->calls.size(), 2);
  const QString secondCopy = f.workspace->calls[1].mid(QString("open ").size());

  const QString temporary = Util::temporaryDirectory();
  for (const QString& copy : {firstCopy, secondCopy}) {
    EXPECT_EQ(QFileInfo(copy).fileName(), "a.bin");
    // Going up twice from temporary/fresh/a.bin must give the temporary folder: one folder of its
    // own, directly below it.
    EXPECT_EQ(QFileInfo(QFileInfo(copy).absolutePath()).absolutePath(), temporary) << copy.toStdString();
  }
  EXPECT_NE(QFileInfo(firstCopy).absolutePath(), QFileInfo(secondCopy).absolutePath());
  EXPECT_EQ(testing::readFile(firstCopy), "edited in the application");
  EXPECT_EQ(testing::readFile(secondCopy), "second");
  EXPECT_EQ(filesBelow(f.trash()), QStringList());

  const std::vector<AlertRequest> asked = cloud.alerts().shown();
  // One question for each open; with no answer scripted, both went on to open the file.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].titleKey, "confirmDialogTitle");
  EXPECT_EQ(asked[0].messageKey, "openOrDownloadMessageText");
  EXPECT_EQ(asked[0].defaultButtonKey, "openButtonMessageText");
  EXPECT_EQ(asked[0].alternateButtonKey, "downloadButtonMessageText");
}

TEST_F(OpenCloudFileTest, ASyncedCategoryWithoutALocalFolderCountsAsNotSynced) {
  // The desktop has turned the documents folder off by pointing it at the home folder.
  testing::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs",
                     "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
  UserDefaults::standardUserDefaults().setObject(true, "syncDocuments");
  cloud.putFile("/Documents/a.txt", "cloud", kCloudDate);
  f.show("/Documents");
  bool isSync = false;
  ASSERT_EQ(f.window->opener().isSyncFile("/Documents/a.txt", isSync), 1);
  // The category does count as synced, so what follows comes from the missing local folder and not
  // from the extension lists.
  ASSERT_TRUE(isSync);

  f.open("a.txt");

  // The question belongs to the branch for files that are not synced.
  EXPECT_EQ(f.rig.alertMessages(), QStringList{"openOrDownloadMessageText"});
  ASSERT_EQ(f.workspace->calls.size(), 1);
  EXPECT_TRUE(f.workspace->calls[0].startsWith("open " + Util::temporaryDirectory() + "/"));
  // The file must not land in the home folder, which the setting names.
  EXPECT_FALSE(QFileInfo::exists(f.home() + "/a.txt"));
}

TEST_F(OpenCloudFileTest, TheDownloadAnswerHandsTheSelectionToTheDownloadButton) {
  cloud.putFile("/Documents/a.bin", "bytes", kCloudDate);
  f.show("/Documents");
  // The Download button works on the selection, not on the item given to openCloudFile, so the row
  // has to be selected.
  f.rig.selectName(*f.window, "a.bin");
  QTemporaryDir chosen;
  f.rig.pickers->downloadFolder = chosen.path();
  // The alternate button is the Download answer.
  cloud.alerts().answerNext(Alerts::kAlternateButton);

  f.open("a.bin");

  EXPECT_EQ(f.workspace->calls, QStringList());
  EXPECT_EQ(filesBelow(chosen.path()), QStringList{"a.bin=bytes"});
  // The question comes before the temporary folder is made, so this answer leaves nothing there.
  EXPECT_EQ(filesBelow(Util::temporaryDirectory()), QStringList());
}

TEST_F(OpenCloudFileTest, AFileTheDesktopDoesNotOpenIsNamedInAnAlertThenShownInTheFileManager) {
  cloud.putFile("/Sync/a b.txt", "a", kCloudDate);
  f.show("/Sync");
  // Makes the recording desktop report a failure for both ways of opening, with the default
  // application and with a named one.
  f.workspace->opens = false;
  const QString local = f.home() + "/Sync/a b.txt";

  f.open("a b.txt");
  // The first open has already fetched the file, so this one goes straight to the desktop.
  f.open("a b.txt", "/apps/viewer.desktop");

  EXPECT_EQ(f.workspace->calls,
            (QStringList{"open " + local, "show " + local, "openWith " + local + " /apps/viewer.desktop",
                         "show " + local}));
  const std::vector<AlertRequest> shown = cloud.alerts().shown();
  ASSERT_EQ(shown.size(), 2u);
  for (const AlertRequest& alert : shown) {
    EXPECT_EQ(alert.titleKey, "errorDialogTitle");
    EXPECT_EQ(alert.messageKey, "openFileFailMessage");
    // The alert carries the bare name, space included, while the file manager gets the whole path.
    EXPECT_EQ(alert.messageArguments, QStringList{"a b.txt"});
  }
}

// The cases cover the "*" entry, letter case differing in the list and in the file name, an
// extension not listed, and "/Syncing", which begins with "/Sync" but is not inside it.
TEST_F(OpenCloudFileTest, TheSyncTestReadsTheAccountsExtensionListsAndItsRefusal) {
  const struct {
    std::vector<std::string> syncList;
    const char* path;
    bool synced;
  } cases[] = {
      {{"*"}, "/Sync/any.thing", true},      {{"TXT", "pdf"}, "/Sync/a.txt", true},
      {{"TXT", "pdf"}, "/Sync/a.PDF", true}, {{"TXT", "pdf"}, "/Sync/a.md", false},
      {{"txt"}, "/Syncing/a.txt", false},
  };
  f.show("/Sync");
  for (const auto& each : cases) {
    SCOPED_TRACE(each.path);
    f.rig.web().Handler().UpdateProfile([&](fakecloud::AccountProfile& profile) {
      profile.extensions = {{"1", each.syncList}};
    });
    // Starts as the opposite of the expected answer, so a call that left it untouched would fail.
    bool isSync = !each.synced;
    EXPECT_EQ(f.window->opener().isSyncFile(each.path, isSync), 1);
    EXPECT_EQ(isSync, each.synced);
  }

  f.rig.web().FailNext("getExtensionInfo", fakecloud::AccountFault::Status(9));
  // Starts true to show that a failed query clears it.
  bool isSync = true;
  EXPECT_EQ(f.window->opener().isSyncFile("/Sync/a.txt", isSync), 9);
  EXPECT_FALSE(isSync);

  // The file exists in the cloud, so the refusal can come from the query alone.
  cloud.putFile("/Sync/a.txt", "a", kCloudDate);
  // Set again, since the earlier fault was used up by the direct call.
  f.rig.web().FailNext("getExtensionInfo", fakecloud::AccountFault::Status(9));
  f.window->opener().openCloudFile(FileItem::make("/Sync/a.txt", "a.txt", false, nullptr), {});
  f.rig.settle();
  EXPECT_EQ(f.rig.alertMessages(), QStringList{"checkSyncFileErrorMessage"});
  EXPECT_EQ(f.workspace->calls, QStringList());
}

// Each open is stopped at a different step: gone.txt by the listing, ".." by the name check,
// taken.txt by the folder at its local path.
TEST_F(OpenCloudFileTest, AFileTheListingLacksAnUnsafeNameOrAFolderInItsPlaceIsRefusedBeforeAnyDownload) {
  cloud.putFile("/Sync/taken.txt", "cloud", kCloudDate);
  // Writing a file inside makes taken.txt a folder on the disk.
  writeDated(f.home() + "/Sync/taken.txt/inside", "kept", kCloudDate);
  f.show("/Sync");

  f.window->opener().openCloudFile(FileItem::make("/Sync/gone.txt", "gone.txt", false, nullptr), {});
  f.window->opener().openCloudFile(FileItem::make("/Documents/..", "..", false, nullptr), {});
  f.open("taken.txt");
  f.rig.settle();

  EXPECT_EQ(f.rig.alertMessages(),
            (QStringList{"downloadFileFailMessage", "downloadFileFailMessage", "downloadFileFailMessage"}));
  EXPECT_EQ(f.workspace->calls, QStringList());
  // The folder and its content stay as they were, and the empty Trash below shows that nothing was
  // moved away.
  EXPECT_EQ(filesBelow(f.home() + "/Sync"), QStringList{"taken.txt/inside=kept"});
  EXPECT_EQ(filesBelow(f.trash()), QStringList());
  EXPECT_EQ(filesBelow(Util::temporaryDirectory()), QStringList());
}

}  // namespace
}  // namespace kc
