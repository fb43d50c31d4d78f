// Rename from the list view and from the icon view's field on windows of an account of the fake
// service through both backends: the names refused before the call, the name taken, success, and
// the unchanged name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

#include "CloudFileWindowView.h"
#include "FileListModel.h"
#include "ListTableView.h"

#include "QtTestPrinters.h"
#include "ThumbnailFileManager.h"
#include "testsupport/CloudFileWindowRig.h"

namespace kc {
namespace {

using testing::BrowserTestCloud;
using testing::CloudFileWindowRig;

// Encodes a real 32 by 32 picture in memory, so that the files seeded from it hold valid JPEG
// data.
QByteArray jpeg() {
  QImage picture(32, 32, QImage::Format_RGB32);
  // A QImage made from a size has uninitialised pixels; filling it gives the encoder defined
  // input.
  picture.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG");
  return bytes;
}

// Works on its own copy of the list. Comparisons that go through it check which names exist, not
// the order in which the backend lists them.
QStringList sorted(QStringList names) {
  names.sort();
  return names;
}

// Opens a window and walks it to /Documents through the address bar. The walk lists folders and
// may answer later, so the rig settles before the rows are used. Files to be shown must be in the
// cloud before this call; one added afterwards appears only after another listing.
std::shared_ptr<CloudFileWinController> openDocuments(CloudFileWindowRig& rig) {
  const std::shared_ptr<CloudFileWinController> window = rig.open();
  window->navigation().addressTextFieldAction("/Documents");
  rig.settle();
  // Ordering by name fixes the row numbers: with a.txt and b.txt in the folder, b.txt is row 1.
  window->viewOptions().nameOrderMenuAction();
  return window;
}

// Gives -1 when no row shows the name, as indexOf does.
int rowOf(CloudFileWindowRig& rig, CloudFileWinController& window, const QString& name) {
  return int(rig.rowNames(window).indexOf(name));
}

// Renames the item from the list view's cell or from the icon view's field.
using RenameVerb = std::function<void(CloudFileWindowRig&, CloudFileWinController&, const QString& item,
                                      const QString& newName)>;
// The two ways to end a name edit, so that one test body can run the same rename through either
// view.
const struct {
  const char* name;
  RenameVerb rename;
} kViews[] = {
    {"list view",
     [](CloudFileWindowRig& rig, CloudFileWinController& window, const QString& item,
        const QString& newName) {
       // Goes straight to the end of a cell edit: the row alone picks the item, so nothing has to
       // be selected and no editor has to be open.
       window.nameEditing().tableViewSetObjectValue(newName, rowOf(rig, window, item));
     }},
    {"icon view",
     [](CloudFileWindowRig& rig, CloudFileWinController& window, const QString& item,
        const QString& newName) {
       // The icon view's field renames the first selected item, so the selection is emptied first;
       // a row left selected above this one would be renamed instead.
       window.fileSelection().clearSelection();
       rig.selectName(window, item);
       window.viewOptions().iconViewMenuAction();
       // The field has to be up before the text is set. Starting the edit fills it with the old
       // name, which would overwrite text set earlier, and ending a field that is not shown
       // renames nothing.
       window.nameEditing().renameMenuAction();
       window.nameEditing().setIconViewNameText(newName);
       window.nameEditing().iconViewNameTextFieldAction();
       window.viewOptions().listViewMenuAction();  // the next window opens in the list view
     }},
};

TEST(CloudFileWinRenameTest, ATakenNameShowsTheStorageTypesMessageWithTheOldName) {
  const struct {
    qint64 storageType;
    const char* message;
    // How often the old name is repeated in the alert's arguments: 3 expects a.txt, a.txt, a.txt.
    int nameCount;
  } cases[] = {{1, "renameSameNameFailMessage_orvan", 3}, {2, "renameSameNameFailMessage_morvane", 2}};
  for (const auto& c : cases) {
    for (const auto& view : kViews) {
      SCOPED_TRACE(std::to_string(c.storageType) + " " + view.name);
      // A new rig for each pass starts with no alerts, so the whole alert list can be compared
      // with the one expected message.
      CloudFileWindowRig rig(c.storageType);
      BrowserTestCloud& cloud = rig.cloud;
      cloud.putFile("/Documents/a.txt", "a");
      cloud.putFile("/Documents/b.txt", "b");
      const std::shared_ptr<CloudFileWinController> window = openDocuments(rig);
      // Added once the window has listed the folder, so its row can come only from a listing made
      // after the refused rename.
      cloud.putFile("/Documents/new.txt", "made meanwhile");

      view.rename(rig, *window, "a.txt", "b.txt");
      rig.settle();

      ASSERT_EQ(rig.alertMessages(), QStringList{c.message});
      EXPECT_EQ(cloud.alerts().shown().back().messageArguments, QStringList(c.nameCount, "a.txt"));
      EXPECT_EQ(sorted(cloud.backend().names("/Documents")), QStringList({"a.txt", "b.txt", "new.txt"}));
      EXPECT_TRUE(rig.rowNames(*window).contains("new.txt")) << "reloaded";
      EXPECT_EQ(window->nameEditing().iconViewNameTextField(),
                CloudFileWinNameEditing::IconViewNameTextField{});
    }
  }
}

// Search results list names the model does not let the user edit: rename is disabled there and
// neither view starts an edit, so that no command is offered which does nothing.
TEST(CloudFileWinRenameTest, SearchResultsAndTheTrashStartNoEdit) {
  for (const qint64 storageType : {1, 2}) {
    SCOPED_TRACE(storageType);
    CloudFileWindowRig rig(storageType);
    BrowserTestCloud& cloud = rig.cloud;
    cloud.putFile("/Documents/a.txt", "a");
    cloud.putFile("/Documents/old.txt", "old");
    // With old.txt moved away, the search and the trash each have exactly one row to try.
    cloud.putInTrash("/Documents/old.txt");
    const std::shared_ptr<CloudFileWinController> search = openDocuments(rig);
    // A search starts from the folder shown, here /Documents; without a current location the
    // search field does nothing.
    search->navigation().searchFieldAction("a");
    const std::shared_ptr<CloudFileWinController> trash = rig.openAt("/Trash");
    for (const auto& window : {search, trash}) {
      ASSERT_EQ(rig.rowNames(*window).size(), 1);
      window->fileSelection().clearSelection();
      rig.selectName(*window, rig.rowNames(*window).first());
      // A command's state is the answer of the last validation, so it is validated again after the
      // selection changed.
      window->validateMenuItems();
      EXPECT_FALSE(window->commandState(WindowCommand::Rename).enabled);
      EXPECT_FALSE(window->display().nameColumnEditable);

      // The count grows with each edit asked of the list view, so an equal count afterwards means
      // that none was asked for.
      const quint64 requests = window->display().nameEditRequestCount;
      window->viewOptions().listViewMenuAction();
      // Called directly rather than run as a menu command, so the disabled state does not stop it
      // and the method's own check of the location has to.
      window->nameEditing().renameMenuAction();
      EXPECT_EQ(window->display().nameEditRequestCount, requests);
      window->viewOptions().iconViewMenuAction();
      window->nameEditing().renameMenuAction();
      // Index 0 is an existing row, so the refusal comes from the location and not from a missing
      // item.
      EXPECT_FALSE(window->nameEditing().imageBrowserEdit(0));
      EXPECT_EQ(window->nameEditing().iconViewNameTextField(),
                CloudFileWinNameEditing::IconViewNameTextField{});
      window->viewOptions().listViewMenuAction();
    }
    EXPECT_EQ(rig.alertMessages(), QStringList());
  }
}

class CloudFileWinRenameMorvaneTest : public ::testing::Test {
 protected:
  // Declared before the reference below, which is bound to its member: members are initialised in
  // the order of their declaration.
  CloudFileWindowRig rig;
  BrowserTestCloud& cloud = rig.cloud;
};

TEST_F(CloudFileWinRenameMorvaneTest, ARenamedItemKeepsItsObjectWithTheNewNameAndItsThumbnailLeavesTheCache) {
  cloud.putFile("/Documents/pic.jpg", jpeg());
  // The file with the $thumb suffix stands for the picture's thumbnail; other.jpg gets none.
  cloud.seed("/Documents/pic.jpg$thumb", jpeg());
  cloud.putFile("/Documents/other.jpg", jpeg());
  for (const auto& view : kViews) {
    SCOPED_TRACE(view.name);
    const std::shared_ptr<CloudFileWinController> window = openDocuments(rig);
    const int row = rowOf(rig, *window, "pic.jpg");
    // Held across the rename and the reload. The checks below read this same object, so a reload
    // that replaced it with a new one would leave the old name here and fail.
    const FileItem::Ptr item = window->fileListModel().fileItem(row);
    ASSERT_FALSE(item->thumbnailPath().isEmpty());
    // Puts the thumbnail into the shared cache by hand, so that its absence after the rename shows
    // that it was removed, not that it was never there.
    ThumbnailFileManager::sharedInstance().addList(item->thumbnailPath(), "t.jpg",
                                                   QDateTime::currentDateTime());

    view.rename(rig, *window, "pic.jpg", "renamed.jpg");
    rig.settle();  // the rename's result, and the reload after it

    EXPECT_EQ(item->name(), "renamed.jpg");
    EXPECT_EQ(item->path(), "/Documents/renamed.jpg");
    EXPECT_FALSE(ThumbnailFileManager::sharedInstance().isEntry("/Documents/pic.jpg$thumb"));
    EXPECT_TRUE(rig.alertMessages().isEmpty());
    // The thumbnail file took the new name along with its picture, yet it gets no row of its own
    // in the window.
    EXPECT_EQ(sorted(cloud.backend().names("/Documents")),
              QStringList({"other.jpg", "renamed.jpg", "renamed.jpg$thumb"}));
    EXPECT_EQ(rig.rowNames(*window), QStringList({"other.jpg", "renamed.jpg"}));
    EXPECT_EQ(window->nameEditing().iconViewNameTextField(),
              CloudFileWinNameEditing::IconViewNameTextField{});

    view.rename(rig, *window, "renamed.jpg", "pic.jpg");  // back for the next view
    rig.settle();
  }
}

TEST_F(CloudFileWinRenameMorvaneTest, RefusedAndUnchangedNamesCallNothingAndAreToldAfterTheCall) {
  cloud.putFile("/Documents/a.txt", "a");
  // The long name has 250 characters; with "/Documents/" before it the path comes to 261. The
  // unchanged name expects no alert at all.
  const struct {
    const char* name;
    QString newName;
    QStringList alerts;
  } cases[] = {
      {"invalid", "a:b", {"invalidFileNameMessage"}},
      {"thumbnail suffix", "a$thumb", {"invalidFileNameMessage"}},
      {"path too long", QString(250, 'x'), {"overFilePathLengthMessage"}},
      {"unchanged", "a.txt", {}},
  };
  for (const auto& view : kViews) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(view.name) + " " + c.name);
      const std::shared_ptr<CloudFileWinController> window = openDocuments(rig);
      // Opening the window made requests of its own; clearing the log here leaves only what the
      // rename causes.
      rig.storageService().ClearLog();
      // The rig is shared by all passes and its alerts add up, so this count marks where those of
      // the present case begin.
      const size_t alertsBefore = cloud.alerts().shown().size();

      view.rename(rig, *window, "a.txt", c.newName);
      EXPECT_EQ(rig.alertMessages(alertsBefore), QStringList()) << "not yet";
      rig.settle();

      EXPECT_EQ(rig.alertMessages(alertsBefore), c.alerts);
      EXPECT_TRUE(rig.storageService().Requests().empty()) << "no rename and no reload";
      EXPECT_EQ(window->nameEditing().iconViewNameTextField(),
                CloudFileWinNameEditing::IconViewNameTextField{});
    }
  }
  // Holds after all eight passes, two views with four names each; each pass relies on a.txt still
  // being there.
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList{"a.txt"});
}

TEST_F(CloudFileWinRenameMorvaneTest, RenameStartsTheEditInTheViewShown) {
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Documents/b.txt", "b");
  const std::shared_ptr<CloudFileWinController> window = openDocuments(rig);
  rig.selectName(*window, "b.txt");
  const quint64 requests = window->display().nameEditRequestCount;

  window->viewOptions().listViewMenuAction();
  window->nameEditing().renameMenuAction();
  EXPECT_EQ(window->display().nameEditRequestCount, requests + 1);
  EXPECT_EQ(window->display().nameEditRow, 1);

  window->viewOptions().iconViewMenuAction();
  window->nameEditing().renameMenuAction();
  // The icon view branch fills its own field and returns before the list view is asked, so the
  // count stays where the first rename left it.
  EXPECT_EQ(window->display().nameEditRequestCount, requests + 1);
  EXPECT_EQ(
      window->nameEditing().iconViewNameTextField(),
      (CloudFileWinNameEditing::IconViewNameTextField{.text = "b.txt", .shown = true, .enabled = true}));
}

// The field hides when its rename ends; an end it reports after that renames nothing.
TEST_F(CloudFileWinRenameMorvaneTest, TheIconViewsFieldEndsOnce) {
  cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = openDocuments(rig);
  rig.selectName(*window, "a.txt");
  window->viewOptions().iconViewMenuAction();
  window->nameEditing().renameMenuAction();
  window->nameEditing().setIconViewNameText("b.txt");

  window->nameEditing().iconViewNameTextFieldAction();
  // The first end hid and emptied the field. Without the check for a hidden field, this call would
  // compare the empty text with the item's name, find it changed and ask for a second rename.
  window->nameEditing().iconViewNameTextFieldAction();
  rig.settle();
  window->viewOptions().listViewMenuAction();

  EXPECT_TRUE(rig.alertMessages().isEmpty()) << "no second rename, of the emptied field's text";
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList{"b.txt"});
}

// The window's list view: the rename command opens the name cell's editor, the edited name reaches
// the controller, and a delete ends an edit without keeping it.
TEST_F(CloudFileWinRenameMorvaneTest, TheListViewEditsTheNameTheControllerAsksFor) {
  cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = openDocuments(rig);
  CloudFileWindowView view(window);
  view.show();
  ListTableView& table = *view.fileTableView();
  // Selects one item, starts its edit by the command and types into the editor the table opened.
  // It returns false when there is no editor, since a fatal assertion cannot be used in a function
  // that returns a value; the caller asserts instead.
  const auto editName = [&](const QString& from, const QString& to) {
    window->fileSelection().clearSelection();
    rig.selectName(*window, from);
    window->nameEditing().renameMenuAction();
    auto* editor = table.viewport()->findChild<QLineEdit*>();
    if (!editor) return false;
    editor->setText(to);
    return true;
  };

  ASSERT_TRUE(editName("a.txt", "b.txt"));
  EXPECT_TRUE(table.isEditing());
  QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(table.viewport()->findChild<QLineEdit*>(), &returnKey);
  // Qt's item delegates queue the commit that Return causes, so the edited name reaches the
  // controller only once events are processed.
  QCoreApplication::processEvents();
  rig.settle();
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList{"b.txt"});
  EXPECT_EQ(rig.rowNames(*window), QStringList{"b.txt"});

  ASSERT_TRUE(editName("b.txt", "c.txt"));
  // The editor is still open with c.txt typed. The trash holding b.txt shows that this text was
  // dropped before the delete.
  window->fileCommands().deleteMenuAction();
  QCoreApplication::processEvents();
  rig.settle();
  EXPECT_FALSE(table.isEditing());
  EXPECT_TRUE(cloud.backend().names("/Documents").isEmpty());
  EXPECT_EQ(cloud.backend().trashPaths(), QStringList{"/Documents/b.txt"});
  EXPECT_TRUE(rig.alertMessages().isEmpty());
}

// The delete ends the edit itself, before its alert, whichever cell was current: a refused delete
// keeps the row, so only the end of the edit can close the editor, and its text renames nothing.
TEST_F(CloudFileWinRenameMorvaneTest, ARefusedDeleteEndsTheEditOfARowThatIsNotCurrent) {
  cloud.putFile("/Documents/a.txt", "a");
  cloud.putFile("/Documents/b.txt", "b");
  const std::shared_ptr<CloudFileWinController> window = openDocuments(rig);
  CloudFileWindowView view(window);
  view.show();
  ListTableView& table = *view.fileTableView();
  // NoUpdate moves the current cell to row 0 without selecting it, so the edit of b.txt in row 1
  // runs on a row that is not the current one.
  window->fileSelection().setCurrentIndex(window->fileListModel().index(0, int(FileListModel::Column::Size)),
                                          QItemSelectionModel::NoUpdate);
  rig.selectName(*window, "b.txt");
  window->nameEditing().renameMenuAction();
  auto* editor = table.viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->setText("c.txt");
  rig.storageService().ClearLog();
  rig.storageService().FailNext("delete", 500, 100);

  window->fileCommands().deleteMenuAction();
  // Checked before events are processed: the edit has to be over when the delete command returns,
  // not at some later refresh.
  EXPECT_FALSE(table.isEditing());
  QCoreApplication::processEvents();
  rig.settle();
  rig.storageService().ClearFaults();

  EXPECT_EQ(rig.alertMessages(), QStringList{"removeFileFailMessage"});
  // No move was requested, so the typed c.txt did not turn into a rename.
  EXPECT_EQ(rig.storageService().CountOf("move"), 0u);
  EXPECT_EQ(sorted(cloud.backend().names("/Documents")), QStringList({"a.txt", "b.txt"}));
}

// A view made after a rename was asked for does not start that old edit.
TEST_F(CloudFileWinRenameMorvaneTest, AViewMadeLaterStartsNoEarlierEdit) {
  cloud.putFile("/Documents/a.txt", "a");
  const std::shared_ptr<CloudFileWinController> window = openDocuments(rig);
  rig.selectName(*window, "a.txt");
  // The request is counted while no view exists. A view made afterwards has to take the count it
  // finds as its starting point, or it would open an editor for it.
  window->nameEditing().renameMenuAction();

  CloudFileWindowView view(window);
  view.show();
  // Lets queued work run first, so that an editor opened with a delay would be noticed too.
  QCoreApplication::processEvents();

  EXPECT_FALSE(view.fileTableView()->isEditing());
}

}  // namespace
}  // namespace kc
