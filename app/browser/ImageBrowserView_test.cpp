// The icon view of a shown window, offscreen, against the fake service: the slow click that
// renames and the double click that does not, Esc, Return and scrolling during a rename, the
// trash, the right click's selection rule and menus, Copy refused and Cut reaching the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "CloudFileWindowView.h"
#include "ImageBrowserCell.h"
#include "ImageBrowserView.h"
#include "QtTestPrinters.h"
#include "testsupport/RecordingWorkspace.h"
#include "testsupport/TransferRig.h"

namespace kc {
namespace {

// Members are destroyed in reverse order of declaration, so the view goes before the window it
// shows and the window before the rig that opened it. Keep that order when adding members.
class ImageBrowserViewTest : public ::testing::Test {
 protected:
  // The window showing the folder in its icon view, the view focused.
  void show(const QString& folder) {
    window = rig.open();
    window->opener().setWorkspace(workspace);
    window->viewOptions().iconViewMenuAction();
    // The window is already switched to icons when its view is built, and the folder is listed
    // after the view is exposed, so layout and drawing happen at a real size.
    view = std::make_unique<CloudFileWindowView>(window);
    window->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    rig.showFolder(*window, folder);
    icons = view->imageBrowserView();
    icons->setFocus();
    QCoreApplication::processEvents();
  }
  // The row is the name's position in the window's listed names, so it holds until the next
  // listing. A name that is not listed gives row -1.
  QModelIndex indexOf(const QString& name) {
    return window->fileListModel().index(int(rig.rowNames(*window).indexOf(name)), 0);
  }
  // Replaces the selection by these names; the list must not be empty, as the first name becomes
  // the current item. NoUpdate moves the current item without touching the selection just made.
  void select(const QStringList& names) {
    window->fileSelection().clearSelection();
    for (const QString& name : names) rig.selectName(*window, name);
    window->fileSelection().setCurrentIndex(indexOf(names.first()), QItemSelectionModel::NoUpdate);
  }
  // Scrolls first and measures afterwards, so the point lies in the visible part of the viewport.
  // Any later scroll makes the point stale, and the scroll made here can itself end a rename under
  // way.
  QPoint titleOf(const QString& name) {
    icons->scrollTo(indexOf(name));
    return ImageBrowserCell::titleRect(icons->visualRect(indexOf(name))).center();
  }
  QPoint imageOf(const QString& name) {
    icons->scrollTo(indexOf(name));
    return ImageBrowserCell::imageRect(icons->visualRect(indexOf(name))).center();
  }
  // The open name editor (one the view dropped is hidden until it goes).
  QLineEdit* editor() const {
    for (QLineEdit* open : icons->viewport()->findChildren<QLineEdit*>())
      if (open->isVisible()) return open;
    return nullptr;
  }
  // Both sides must agree: the view has an editor open and the window shows its rename field. A
  // rename that only one of them knows of does not count.
  bool renaming() const { return icons->isEditing() && window->nameEditing().iconViewNameTextField().shown; }
  // Lets more than the double-click interval pass, so that a rename it would start has started.
  static void passDoubleClickInterval() { QTest::qWait(2 * QApplication::doubleClickInterval()); }
  // A double click as the window system sends it: press, release, the second press as a double
  // click, release.
  void doubleClick(const QPoint& point) {
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(icons->viewport(), Qt::LeftButton, {}, point);
  }
  // Runs the view's pending events before settling the rig, so that work those events start is
  // already under way by then.
  void settle() {
    QCoreApplication::processEvents();
    rig.settle();
  }

  testing::TransferRig rig;
  // Refers into the rig, so it must be declared after it.
  testing::BrowserTestCloud& cloud = rig.cloud;
  const std::shared_ptr<testing::RecordingWorkspace> workspace =
      std::make_shared<testing::RecordingWorkspace>();
  std::shared_ptr<CloudFileWinController> window;
  std::unique_ptr<CloudFileWindowView> view;
  // Belongs to the view and is null until show() has run.
  ImageBrowserView* icons = nullptr;
};

// The view asks for the items it draws, so the pictures it shows get their thumbnails.
TEST_F(ImageBrowserViewTest, TheShownPicturesGetTheirThumbnails) {
  // The unusual size of 32 x 24 serves as the mark by which the test recognises this thumbnail
  // later. JPEG does not keep exact pixels, but it keeps the size.
  QImage thumbnail(32, 24, QImage::Format_RGB32);
  thumbnail.fill(Qt::red);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  thumbnail.save(&buffer, "JPG");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    // The picture's own bytes are plain text that decodes to no image, so a 32 x 24 result can
    // come only from the thumbnail stored under the suffixed name.
    cloud.seed(QStringLiteral("/Photos/") + name, "a picture");
    cloud.seed(QStringLiteral("/Photos/") + name + Storage::kThumbnailSuffix, jpeg);
  }
  cloud.seed("/Photos/notes.txt", "no picture");
  show("/Photos");

  // Counts the children whose thumbnail decodes to the seeded size. An item still without one
  // decodes to a null image of size 0 x 0 and adds 0.
  const auto loaded = [&] {
    int count = 0;
    for (const FileItem::Ptr& item : window->parentFileItem()->children())
      count += QImage::fromData(item->thumbnail()).size() == thumbnail.size();
    return count;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded() == 3; }));
  // One download for each of the three pictures: a fourth would mean that notes.txt or a picture's
  // full content was fetched too, or a thumbnail twice.
  EXPECT_EQ(rig.storageService().CountOf("download/begin"), 3u);
}

TEST_F(ImageBrowserViewTest, ASlowClickOnTheTitleRenamesAfterTheIntervalAndEscCancels) {
  cloud.seed("/Documents/report.final.txt", "r");
  cloud.seed("/Documents/other.txt", "o");
  show("/Documents");

  // On the picture, or with two items selected, a click starts nothing.
  select({"report.final.txt"});
  QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, imageOf("report.final.txt"));
  select({"report.final.txt", "other.txt"});
  QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, titleOf("report.final.txt"));
  passDoubleClickInterval();
  EXPECT_FALSE(icons->isEditing());

  // Selects again, because the rename needs this file as the sole selected item whatever the
  // clicks above left selected.
  select({"report.final.txt"});
  // The check that follows runs before the event loop does, so it sees the state straight after
  // the release, with the interval still running.
  QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, titleOf("report.final.txt"));
  EXPECT_FALSE(icons->isEditing()) << "not before the double-click interval";
  ASSERT_TRUE(QTest::qWaitFor([&] { return renaming(); }));
  ASSERT_TRUE(editor());
  // The preselected part stops at the last dot: "report.final.txt" gives "report.final", not
  // "report". The wait allows for a selection made after the editor opens.
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->selectedText() == "report.final"; }));

  // A changed text makes the Esc meaningful: had it ended the rename as Return does, a move
  // request would be counted below.
  editor()->setText("changed.txt");
  QTest::keyClick(editor(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(icons->isEditing());
  EXPECT_FALSE(window->nameEditing().iconViewNameTextField().shown);
  EXPECT_EQ(rig.storageService().CountOf("move"), 0u);
  EXPECT_EQ(rig.rowNames(*window), QStringList({"other.txt", "report.final.txt"}));
}

TEST_F(ImageBrowserViewTest, TheRenameCommandEditsInPlaceAndReturnRenames) {
  cloud.seed("/Documents/a.txt", "a");
  show("/Documents");
  select({"a.txt"});

  // Unlike the slow click, the command opens the editor before it returns, so no wait stands
  // between it and the check.
  window->nameEditing().renameMenuAction();
  ASSERT_TRUE(renaming());
  editor()->setText("b.txt");
  QTest::keyClick(editor(), Qt::Key_Return);
  settle();

  EXPECT_FALSE(renaming());
  // Looks at the service's own names as well as the window's rows, so a rename that changed just
  // the displayed list would not pass.
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList{"b.txt"});
  EXPECT_EQ(rig.rowNames(*window), QStringList{"b.txt"});
}

TEST_F(ImageBrowserViewTest, ScrollingEndsTheRenameRenamingNothing) {
  // Two-digit padding makes name order equal number order, from "file 00.txt" to "file 59.txt", so
  // the first file sits at the top and a scroll to the end takes it out of view.
  for (int i = 0; i < 60; ++i)
    cloud.seed(QStringLiteral("/Documents/file %1.txt").arg(i, 2, 10, QChar('0')), "x");
  show("/Documents");
  ASSERT_TRUE(QTest::qWaitFor([&] { return icons->verticalScrollBar()->maximum() > 0; }))
      << "the folder fills more than the view";
  select({"file 00.txt"});
  window->nameEditing().renameMenuAction();
  ASSERT_TRUE(renaming());

  // The editor's text is untouched here, so ending the rename as if the editor were left finds the
  // same name and sends no move.
  icons->verticalScrollBar()->setValue(icons->verticalScrollBar()->maximum());
  settle();

  EXPECT_FALSE(icons->isEditing());
  EXPECT_FALSE(window->nameEditing().iconViewNameTextField().shown);
  EXPECT_EQ(rig.storageService().CountOf("move"), 0u);
}

// The view's own delayed scroll to a clicked item comes after the rename has started: the item
// is in view by then, so it scrolls nothing and ends nothing.
TEST_F(ImageBrowserViewTest, ASlowClickOnAPartlyScrolledOutItemKeepsItsRename) {
  for (int i = 0; i < 60; ++i)
    cloud.seed(QStringLiteral("/Documents/file %1.txt").arg(i, 2, 10, QChar('0')), "x");
  show("/Documents");
  ASSERT_TRUE(QTest::qWaitFor([&] { return icons->verticalScrollBar()->maximum() > 0; }));
  select({"file 00.txt"});
  // The picture cut off at the top, the title still in view.
  icons->verticalScrollBar()->setValue(ImageBrowserCell::kImageTop + ImageBrowserCell::kImageSize / 2);
  // Measured after the scroll and without titleOf(), whose scrollTo() would bring the whole item
  // into view and undo the cut-off position this test needs.
  const QRect cell = icons->visualRect(indexOf("file 00.txt"));
  const QPoint title = ImageBrowserCell::titleRect(cell).center();
  // These two checks guard the setup: the cell starts above the viewport while the point to click
  // is still inside it.
  ASSERT_LT(cell.top(), 0);
  ASSERT_TRUE(icons->viewport()->rect().contains(title));

  QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, title);
  ASSERT_TRUE(QTest::qWaitFor([&] { return renaming(); }));
  // The rename is already open; this second wait gives the view's delayed scroll time to come,
  // which would end the rename if it moved anything.
  passDoubleClickInterval();

  EXPECT_TRUE(renaming());
  // A top of 0 or more shows that the item, cut off before, was scrolled fully into view at its
  // top edge when the rename started.
  EXPECT_GE(icons->visualRect(indexOf("file 00.txt")).top(), 0);
}

// A re-listing that changes the rows resets the view, which drops its editor; the rename goes on
// with what was typed.
TEST_F(ImageBrowserViewTest, ARelistingDuringARenameKeepsWhatWasTyped) {
  cloud.seed("/Documents/a.txt", "a");
  show("/Documents");
  select({"a.txt"});
  window->nameEditing().renameMenuAction();
  ASSERT_TRUE(renaming());
  editor()->setText("typed.txt");

  // Added behind the window's back, so the reload finds a changed set of rows; an unchanged
  // listing would not put the editor at risk.
  cloud.seed("/Documents/new.txt", "n");
  window->reloadMenuAction();
  settle();
  ASSERT_EQ(rig.rowNames(*window), QStringList({"a.txt", "new.txt"}));
  ASSERT_TRUE(renaming());
  // The editor is looked up anew, as the widget typed into before the reload may be gone. Do not
  // keep its pointer across a re-listing.
  ASSERT_TRUE(editor());
  EXPECT_EQ(editor()->text(), "typed.txt");

  QTest::keyClick(editor(), Qt::Key_Return);
  settle();
  // Sorted here so that the comparison does not depend on the order in which the service returns
  // names.
  QStringList names = cloud.backend().names("/Documents");
  names.sort();
  EXPECT_EQ(names, QStringList({"new.txt", "typed.txt"}));
}

TEST_F(ImageBrowserViewTest, TheWindowLeavingTheForegroundEndsTheRename) {
  cloud.seed("/Documents/a.txt", "a");
  show("/Documents");
  // The window must really be active first, or activating another one would take no foreground
  // away from it.
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  select({"a.txt"});
  window->nameEditing().renameMenuAction();
  ASSERT_TRUE(renaming());
  editor()->setText("b.txt");

  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  settle();

  EXPECT_FALSE(renaming());
  // Leaving the editor commits the typed text, so "a.txt" has become "b.txt"; with Esc the old
  // name would have stayed.
  EXPECT_EQ(cloud.backend().names("/Documents"), QStringList{"b.txt"}) << "ended as leaving the editor does";
}

TEST_F(ImageBrowserViewTest, ADoubleClickEntersAFolderOrOpensAFileAndRenamesNothing) {
  cloud.seed("/Documents/a.txt", "a");
  cloud.putFolder("/Documents/Sub");
  show("/Documents");
  // Offline, the double click must stop at the alert, and the workspace's empty call list shows
  // that no open request got through.
  rig.state->onlineFlag = false;
  select({"a.txt"});
  doubleClick(imageOf("a.txt"));
  settle();
  EXPECT_EQ(rig.alertMessages(), QStringList{"offlineErrorMessage"});
  EXPECT_TRUE(workspace->calls.isEmpty());
  rig.state->onlineFlag = true;

  // The first click lands on the selected item's title, as a slow click would.
  select({"a.txt"});
  doubleClick(titleOf("a.txt"));
  settle();
  // A rename left pending by the first of the two clicks would start within this wait, so the
  // checks come after it.
  passDoubleClickInterval();
  EXPECT_FALSE(icons->isEditing());
  EXPECT_FALSE(window->nameEditing().iconViewNameTextField().shown);
  // Exactly one call covers both attempts: none from the offline one and one, not two, from this
  // double click.
  ASSERT_EQ(workspace->calls.size(), 1);
  EXPECT_TRUE(workspace->calls.first().startsWith("open ")) << workspace->calls.first().toStdString();
  EXPECT_TRUE(workspace->calls.first().endsWith("/a.txt")) << workspace->calls.first().toStdString();

  select({"Sub"});
  doubleClick(titleOf("Sub"));
  settle();
  EXPECT_EQ(window->parentFileItem()->path(), "/Documents/Sub");
  passDoubleClickInterval();
  EXPECT_FALSE(icons->isEditing());
}

TEST_F(ImageBrowserViewTest, InTheTrashNothingRenamesOrOpensAndTheTrashMenuShows) {
  cloud.putFile("/Documents/old.txt", "o");
  cloud.putInTrash("/Documents/old.txt");
  show("/Trash");
  ASSERT_EQ(rig.rowNames(*window), QStringList{"old.txt"});
  select({"old.txt"});

  QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, titleOf("old.txt"));
  passDoubleClickInterval();
  EXPECT_FALSE(icons->isEditing());
  // Asks for the rename directly, without a click, so the refusal is tested on this path as well
  // as on the slow click's.
  icons->edit(indexOf("old.txt").row());
  EXPECT_FALSE(icons->isEditing());
  EXPECT_FALSE(window->nameEditing().iconViewNameTextField().shown);

  doubleClick(imageOf("old.txt"));
  settle();
  EXPECT_EQ(window->parentFileItem()->path(), "/Trash");
  EXPECT_TRUE(workspace->calls.isEmpty());

  // The menu is returned without being shown, so comparing pointers is enough and no popup blocks
  // the test.
  EXPECT_EQ(icons->menuForEvent(imageOf("old.txt")), view->trashedFileContextMenu());
}

TEST_F(ImageBrowserViewTest, ARightClickSelectsAnUnselectedItemAloneAndKeepsOtherSelections) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) cloud.seed(QStringLiteral("/Photos/") + name, name);
  show("/Photos");
  select({"a.txt", "b.txt"});

  EXPECT_EQ(icons->menuForEvent(imageOf("b.txt")), view->fileContextMenu());
  EXPECT_EQ(rig.selectedNames(*window), QStringList({"a.txt", "b.txt"})) << "on a selected item";
  // Four pixels inside the bottom right corner, which three items do not reach; the check on
  // indexAt() stops the test if a changed layout puts one there.
  const QPoint empty(icons->viewport()->width() - 4, icons->viewport()->height() - 4);
  ASSERT_FALSE(icons->indexAt(empty).isValid());
  icons->menuForEvent(empty);
  EXPECT_EQ(rig.selectedNames(*window), QStringList({"a.txt", "b.txt"})) << "on empty space";
  // Comes last because it replaces the two-item selection that the earlier steps rely on.
  icons->menuForEvent(imageOf("c.txt"));
  EXPECT_EQ(rig.selectedNames(*window), QStringList{"c.txt"}) << "on an unselected item";
}

TEST_F(ImageBrowserViewTest, CopyIsRefusedAndCutReachesTheWindow) {
  cloud.seed("/Photos/a.txt", "a");
  show("/Photos");
  select({"a.txt"});
  // A known text on the clipboard makes any copy visible as a change.
  QApplication::clipboard()->setText("before");

  QTest::keyClick(icons, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");

  QTest::keyClick(icons, Qt::Key_X, Qt::ControlModifier);
  // Must hold before first() is called below, which needs a non-empty list.
  ASSERT_EQ(window->fileCommands().cutFileItems().size(), 1);
  EXPECT_EQ(window->fileCommands().cutFileItems().first()->name(), "a.txt");
}

}  // namespace
}  // namespace kc
