// The top of the cloud ("/" in the address bar), driven through a window's controller without the
// view on an account of the fake service: it shows the sidebar's roots and is no folder, so nothing
// goes into it and its rows, the roots themselves, stay as they are, with the commands that would
// change that shown disabled; the folders it opens take them all again.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "PathListMime.h"
#include "QtTestPrinters.h"
#include "testsupport/CloudFileWindowTest.h"
#include "testsupport/ScriptedTransferPickers.h"

namespace kc {
namespace {

using testing::pathsOf;

class CloudFileWinTopTest : public testing::CloudFileWindowTest {
 protected:
  // A window at "/" that has cut /Documents/a.txt, with the upload dialogs answering a local file.
  CloudFileWinController& openTopWithACutFile() {
    // The cut file and the second root /Photos are put in place before the window opens. The first
    // test later pastes a.txt into /Photos to show that the commands work again there.
    cloud.putFile("/Documents/a.txt", "a");
    cloud.putFolder("/Photos");
    CloudFileWinController& controller = open();
    controller.transfers().setTransferPickers(pickers);
    // Both dialogs would answer with a real file, so an upload that got past the refusal would
    // have something to send and would show up in cloudTree() as well as in the count of questions
    // asked.
    pickers->uploadFiles = pickers->uploadFolder = {localFile()};
    controller.navigation().addressTextFieldAction("/Documents");
    // The rows must have arrived before rowOf() can find a.txt, so each change of folder is
    // followed by a settle.
    rig.settle();
    selectRows({rowOf("a.txt")});
    // Cut runs in an ordinary folder, so the window reaches the top with something to paste. A
    // disabled Paste there cannot then be put down to an empty cut list.
    controller.runCommand(WindowCommand::Cut);
    controller.navigation().addressTextFieldAction("/");
    rig.settle();
    // An ASSERT macro returns without a value and so does not compile in a function that returns a
    // reference; EXPECT records the failure and goes on. The first operand keeps a null parent
    // item from being dereferenced.
    EXPECT_TRUE(controller.parentFileItem() && controller.parentFileItem()->isTop());
    return controller;
  }
  // Looks a row up by its full path and answers -1 when no row has it. Check the result before
  // using it as an index.
  int rowOfPath(const QString& path) const {
    for (int row = 0; row < window->fileListModel().rowCount(); ++row)
      if (window->fileListModel().fileItem(row)->path() == path) return row;
    return -1;
  }
  // Writes the one byte "b" and returns the path. A second call overwrites the same file, so the
  // picker's answer and the dragged URL name one and the same b.txt.
  QString localFile() {
    const QString path = local.filePath("b.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("b") == 1);
    return path;
  }
  // What the cloud holds at its top and in the roots the tests touch.
  QStringList cloudTree() {
    // The result has one string per folder and one for the trash, so comparing two snapshots shows
    // a file added, moved, renamed or deleted. After the setup above it holds "/Documents: a.txt"
    // and, with nothing in the folder, "/Photos: ".
    QStringList tree;
    for (const QString folder : {"/", "/Documents", "/Photos"})
      tree.append(folder + ": " + cloud.backend().names(folder).join(", "));
    tree.append("trash: " + cloud.backend().trashPaths().join(", "));
    return tree;
  }

  // The directory and the b.txt in it are deleted with the fixture, after the test body has ended.
  QTemporaryDir local;
  // Shared with the window's transfers, so a test can still read the count of dialogs asked for
  // after handing the pickers over.
  const std::shared_ptr<testing::ScriptedTransferPickers> pickers =
      std::make_shared<testing::ScriptedTransferPickers>();
};

TEST_F(CloudFileWinTopTest, NothingGoesIntoTheTopAndItsCommandsShowDisabled) {
  CloudFileWinController& controller = openTopWithACutFile();
  // Stops the test here if nothing was cut, since the paste case below would then prove nothing.
  ASSERT_EQ(pathsOf(controller.fileCommands().cutFileItems()), QStringList{"/Documents/a.txt"});
  // A second window on /Documents acts as the source of the dragged cloud items; the drops of
  // local files pass nullptr instead.
  const std::shared_ptr<CloudFileWinController> documents = rig.open();
  documents->navigation().addressTextFieldAction("/Documents");
  rig.settle();
  QMimeData cloudItems;
  cloudItems.setData(kPathListMimeType, encodePathList({"/Documents/a.txt"}));
  QMimeData localFiles;
  localFiles.setUrls({QUrl::fromLocalFile(localFile())});
  // Taken once, after the setup, and compared after each case: a case that changes the cloud makes
  // the later ones fail too, so look at the first failing name.
  const QStringList before = cloudTree();

  using W = WindowCommand;
  // The menu cases name their command, whose state is checked first; the drops have none and leave
  // it empty. The menu actions return nothing, so their lambdas answer a fixed false: they are
  // judged by the cloud's tree, the dialogs asked for and the alerts, while a drop is also judged
  // by its own answer.
  const struct {
    const char* name;
    std::optional<WindowCommand> command;
    std::function<bool()> run;  // true when the window took it
  } cases[] = {
      {"new folder", W::NewFolder,
       [&] {
         controller.fileCommands().newFolderMenuAction();
         return false;
       }},
      {"upload files", W::Upload,
       [&] {
         controller.transfers().uploadButtonAction(CloudFileWinTransfers::UploadPick::Files);
         return false;
       }},
      {"upload a folder", W::Upload,
       [&] {
         controller.transfers().uploadButtonAction(CloudFileWinTransfers::UploadPick::Folder);
         return false;
       }},
      {"paste", W::Paste,
       [&] {
         controller.fileCommands().paste();
         return false;
       }},
      {"cloud items onto the list's background",
       {},
       [&] { return controller.dropTargets().tableViewAcceptDrop(cloudItems, documents, -1); }},
      {"cloud items between the icons",
       {},
       [&] { return controller.dropTargets().performDragOperation(cloudItems, documents, -1, false); }},
      {"local files onto the list's background",
       {},
       [&] { return controller.dropTargets().tableViewAcceptDrop(localFiles, nullptr, -1); }},
      {"local files between the icons",
       {},
       [&] { return controller.dropTargets().performDragOperation(localFiles, nullptr, -1, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.command) {
      EXPECT_FALSE(controller.commandState(*c.command).enabled);
    }
    EXPECT_FALSE(c.run());
    // Lets work that a command may have started finish, so that a late change is seen in this case
    // and not in the next.
    rig.settle();
    EXPECT_EQ(cloudTree(), before);
  }
  // A drag hovering over the window is refused as well, so the user sees that the drop will not be
  // taken. Row -1 means the background and not a row.
  EXPECT_EQ(controller.dropTargets().tableViewValidateDrop(cloudItems, documents, -1, true),
            Qt::IgnoreAction);
  EXPECT_EQ(controller.dropTargets().draggingUpdated(localFiles, nullptr, -1, false), Qt::IgnoreAction);
  EXPECT_EQ(controller.dropTargets().pendingDropOperations(), 0);
  EXPECT_EQ(pickers->asked, 0) << "no upload dialog";
  // The refused paste has not used up the cut, and the paste into /Photos below relies on that.
  EXPECT_EQ(pathsOf(controller.fileCommands().cutFileItems()), QStringList{"/Documents/a.txt"});
  EXPECT_EQ(rig.alertMessages(), QStringList());

  // A root opened from the top is a folder again.
  controller.opener().fileTableViewDoubleClickAction(rowOfPath("/Photos"));
  rig.settle();
  ASSERT_EQ(shownPath(), "/Photos");
  for (WindowCommand command : {W::NewFolder, W::Upload, W::Paste})
    EXPECT_TRUE(controller.commandState(command).enabled) << int(command);
  // Pastes the file that was cut in /Documents before the window went to the top.
  controller.runCommand(W::Paste);
  rig.settle();
  controller.runCommand(W::NewFolder);
  rig.settle();
  // The listing marks a folder with a trailing slash. Sorting makes the comparison independent of
  // the backend's order and puts "New Folder/" before "a.txt", as capitals sort before small
  // letters.
  QStringList photos = cloud.backend().names("/Photos");
  photos.sort();
  EXPECT_EQ(photos, QStringList({"New Folder/", "a.txt"}));
  EXPECT_EQ(rig.alertMessages(), QStringList());
}

TEST_F(CloudFileWinTopTest, TheRootsItShowsAreOpenedButNeitherRenamedDeletedCutNorDragged) {
  CloudFileWinController& controller = openTopWithACutFile();
  // Asserted before use, as -1 would make the selection and each later call with this row
  // meaningless.
  const int documentsRow = rowOfPath("/Documents");
  ASSERT_GE(documentsRow, 0);
  selectRows({documentsRow});
  const QStringList before = cloudTree();

  using W = WindowCommand;
  for (WindowCommand command : {W::Rename, W::Delete, W::Cut, W::Restore, W::Shred})
    EXPECT_FALSE(controller.commandState(command).enabled) << int(command);
  // These commands leave the root as it is, so they stay enabled on the same selection.
  for (WindowCommand command : {W::Open, W::Download, W::Property})
    EXPECT_TRUE(controller.commandState(command).enabled) << int(command);
  EXPECT_FALSE(controller.display().nameColumnEditable);
  EXPECT_FALSE(controller.fileListModel().isNameEditable());

  const int editRequests = controller.display().nameEditRequestCount;
  // The methods are called directly, past the disabled commands, so each must refuse by itself. A
  // rename that went through would show as "Renamed" in the cloud's tree.
  controller.nameEditing().renameMenuAction();
  controller.nameEditing().tableViewSetObjectValue("Renamed", documentsRow);
  EXPECT_FALSE(controller.nameEditing().imageBrowserEdit(documentsRow));
  controller.fileCommands().deleteMenuAction();
  controller.fileCommands().cut();
  // A null result means that no drag starts, from the list view or from the icon view.
  EXPECT_EQ(controller.transfers().tableViewWriteRows({documentsRow}), nullptr);
  EXPECT_EQ(controller.transfers().imageBrowserWriteItems({documentsRow}), nullptr);
  rig.settle();
  EXPECT_EQ(controller.display().nameEditRequestCount, editRequests);
  EXPECT_FALSE(controller.nameEditing().iconViewNameTextField().shown);
  EXPECT_EQ(cloudTree(), before);
  EXPECT_EQ(pathsOf(controller.fileCommands().cutFileItems()), QStringList{"/Documents/a.txt"})
      << "as it was";
  EXPECT_EQ(rig.alertMessages(), QStringList());

  // Enter opens the root, whose rows take every command again.
  controller.opener().openMenuAction();
  rig.settle();
  ASSERT_EQ(shownPath(), "/Documents");
  EXPECT_TRUE(controller.display().nameColumnEditable);
  selectRows({rowOf("a.txt")});
  for (WindowCommand command : {W::Rename, W::Delete, W::Cut})
    EXPECT_TRUE(controller.commandState(command).enabled) << int(command);
  // The same call that was ignored for a root now renames an ordinary file, so the refusal above
  // came from the row and not from the call.
  controller.nameEditing().tableViewSetObjectValue("c.txt", rowOf("a.txt"));
  rig.settle();
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList{"c.txt"});
  EXPECT_EQ(rig.alertMessages(), QStringList());
}

// A search begun at the top ends there, on the sidebar's roots, not on the cloud's own top folder.
TEST_F(CloudFileWinTopTest, ASearchBegunAtTheTopEndsThere) {
  cloud.putFolder("/Settings/DEVICE");
  CloudFileWinController& controller = open();
  controller.navigation().addressTextFieldAction("/");
  rig.settle();
  controller.navigation().searchFieldAction("x");
  rig.settle();
  ASSERT_EQ(shownPath(), "Search:/");
  // An empty search text ends the search and leads back to the place where it began.
  controller.navigation().searchFieldAction("");
  rig.settle();
  ASSERT_TRUE(controller.parentFileItem());
  EXPECT_TRUE(controller.parentFileItem()->isTop());
  // Compares the paths and their order, so a listing with an extra, missing or moved entry fails.
  EXPECT_EQ(pathsOf(controller.parentFileItem()->children()), pathsOf(controller.rootFileItems()));
  EXPECT_FALSE(controller.commandState(WindowCommand::NewFolder).enabled);
}

}  // namespace
}  // namespace kc
