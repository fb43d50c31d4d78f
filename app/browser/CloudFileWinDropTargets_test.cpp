// Drops onto the cloud file windows' three views against the fake service through both backends:
// where a drop lands, what it refuses, the operation it shows, the delayed move, remove and upload
// with both windows reloaded afterwards; the window's views answering synthetic drag events.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <chrono>

#include "CategoryModel.h"
#include "CloudFileWindowView.h"
#include "DropRules.h"
#include "FileManagerUtil.h"
#include "ImageBrowserView.h"
#include "ItemViewDropTarget.h"
#include "ListTableView.h"
#include "PathListMime.h"
#include "QtTestPrinters.h"
#include "testsupport/CloudFileBytes.h"
#include "testsupport/LocalFiles.h"
#include "testsupport/TransferRig.h"

namespace kc {
namespace {

using Window = std::shared_ptr<CloudFileWinController>;
using testing::TransferRig;

// Opens a window at the folder and then enters the text in its search field, so the window ends up
// showing a search instead of the folder. Started from the trash it shows a trash search. The
// settle lets the search finish before a caller reads the window's folder item or rows.
Window openSearch(TransferRig& rig, const QString& folder, const QString& text) {
  const Window window = rig.openAt(folder);
  window->navigation().searchFieldAction(text);
  rig.settle();
  return window;
}

// Builds the drag data by hand with nothing but the encoded path list, so a test can claim to drag
// a cloud path without a window showing it. What a real drag of the window carries comes from
// tableViewWriteRows instead.
std::unique_ptr<QMimeData> pathListData(const QStringList& paths) {
  auto data = std::make_unique<QMimeData>();
  data->setData(kPathListMimeType, encodePathList(paths));
  return data;
}

// Stands for a drag from another application: setUrls stores the URLs under the standard URL list
// type, and there is no path list beside them.
std::unique_ptr<QMimeData> fileUrlData(const QList<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

// Compares whole paths, so only a sidebar root is found. A folder below a root, such as
// "/Photos/Album", gives null.
FileItem::Ptr rootEntry(const CloudFileWinController& window, const QString& path) {
  for (const FileItem::Ptr& root : window.rootFileItems())
    if (root->path() == path) return root;
  return nullptr;
}

// An empty name becomes -1, the row the drop targets take for "no row under the pointer". A name
// that is not listed gives -1 too, because indexOf does, so a case meant for a row has to name one
// that is really shown.
int rowOf(CloudFileWinController& window, const QString& name) {
  return name.isEmpty() ? -1 : int(TransferRig::rowNames(window).indexOf(name));
}

// Lets the delayed operations of the windows' drops run, then what they started.
void runDropOperations(TransferRig& rig, const QList<Window>& windows) {
  // Counts accepted drops whose operation has not run yet. Accepting a drop only queues it, so the
  // cloud must not be checked before this is false for each window passed in.
  const auto pending = [&] {
    return std::any_of(windows.cbegin(), windows.cend(), [](const Window& window) {
      return window->dropTargets().pendingDropOperations() > 0;
    });
  };
  // Bounds the wait, so that an operation which never runs shows up as a failed expectation. The
  // steady clock keeps the limit independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (pending() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // An expectation and not an assertion: the settle below still runs, and the caller's checks then
  // show what state the cloud was left in.
  EXPECT_FALSE(pending()) << "a drop's operation never ran";
  rig.settle();
}

// Two rules meet here: paths may not go back into the folder their source window shows, and a
// folder may not go into itself or anything below it. One offending path refuses the whole list,
// as with a.txt and F dropped onto "/Documents/F".
TEST(DropRulesTest, PathsMayNotMoveBackIntoTheirFolderNorAFolderIntoItself) {
  const struct {
    const char* name;
    QStringList paths;
    const char* target;
    // The folder shown by the window the drag started in. When it is empty the drag came from
    // outside, and the rule about the folder of origin does not apply: a.txt of "/Documents" may
    // then go into "/Documents".
    const char* sourceShown;
    bool may;
  } cases[] = {
      {"into another folder", {"/Documents/a.txt", "/Documents/F"}, "/Photos", "/Documents", true},
      {"into the folder they came from", {"/Documents/a.txt"}, "/Documents", "/Documents", false},
      {"from outside the application", {"/Documents/a.txt"}, "/Documents", "", true},
      {"a folder into itself", {"/Documents/a.txt", "/Documents/F"}, "/Documents/F", "/Documents", false},
      {"a folder below itself", {"/Documents/F"}, "/Documents/F/G/H", "/Documents", false},
      {"into a sibling whose name begins with its own",
       {"/Documents/F"},
       "/Documents/F2",
       "/Documents",
       true},
  };
  // The sibling case guards the path comparison: "/Documents/F2" begins with the text
  // "/Documents/F" but is not below it. A plain prefix test without the separating slash would
  // refuse this move.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropRules::pathsMayMoveInto(c.paths, c.target, c.sourceShown), c.may);
  }
}

TEST(DropRulesTest, ADragFromOutsideCarriesLocalFilesOnly) {
  const struct {
    const char* name;
    QList<QUrl> urls;
    // No value, written {} in the cases, means that the data is no drop of local files. That
    // differs from a value holding an empty list, which is not expected for any case.
    std::optional<QStringList> files;
  } cases[] = {
      {"files and a folder, in drag order",
       {QUrl::fromLocalFile("/home/u/b.txt"), QUrl("file:///home/u/dir/")},
       QStringList{"/home/u/b.txt", "/home/u/dir"}},
      {"a web address among them", {QUrl::fromLocalFile("/home/u/b.txt"), QUrl("https://example.com/a")}, {}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropRules::droppedLocalFiles(*fileUrlData(c.urls)), c.files);
  }
}

// The test parameter goes straight into the rig's constructor and selects the backend, so each
// TEST_P of this fixture has to hold for both.
class CloudFileWinDropTest : public ::testing::TestWithParam<qint64> {
 protected:
  // Has to stay above cloud, which is a reference into it: members are initialized in the order
  // they are declared.
  TransferRig rig{GetParam()};
  testing::BrowserTestCloud& cloud = rig.cloud;
};

// The cases share one cloud and one set of windows and run in order, so each builds on what the
// earlier ones moved. A refused file may be used again, as f3.txt is twice before it goes into
// Folder, but once moved it is gone from "/Documents". A new case must drag a file that is still
// there at its turn.
TEST_P(CloudFileWinDropTest, DropsLandWhereTheViewsSayAndReloadBothWindows) {
  for (int i = 1; i <= 9; ++i) cloud.putFile(QString("/Documents/f%1.txt").arg(i), "f");
  cloud.putFolder("/Documents/Folder/Sub");
  cloud.putFolder("/Photos/Album");
  cloud.putFile("/Photos/p.txt", "p");
  // Created only to be trashed on the next line, which gives the trash, and the search for "z" in
  // it, something to show.
  cloud.putFile("/Documents/z.txt", "z");
  cloud.putInTrash("/Documents/z.txt");
  const Window docs = rig.openAt("/Documents");
  const Window photos = rig.openAt("/Photos");
  const Window sub = rig.openAt("/Documents/Folder/Sub");
  const Window trash = rig.openAt("/Trash");
  const Window search = openSearch(rig, "/Documents", "f");
  const Window trashSearch = openSearch(rig, "/Trash", "z");
  // The refusals into and out of searches rest on these two windows. If one showed a plain folder,
  // its cases would test another rule.
  ASSERT_TRUE(search->parentFileItem()->isSearch());
  ASSERT_TRUE(trashSearch->parentFileItem()->isTrashSearch());

  // Selects which pair of drop target methods a case goes through; each view has its own validate
  // and accept.
  enum class View { Sidebar, List, Icon };
  const struct {
    const char* name;
    View view;
    Window target;
    // The sidebar entry's path, or the name of the row or icon under the pointer ("" none).
    QString place;
    // Whether the pointer is on the item or beside it. It is passed on for the sidebar and the
    // icons only; the list calls below take no such flag.
    bool ontoItem;
    QString dragged;
    // The window the drag began in, which need not show the dragged path. A null window stands for
    // a drag from outside the application.
    Window source;
    // The operation shown while the drag hovers. Qt::IgnoreAction means a refusal, and the drop
    // itself must then be refused as well.
    Qt::DropAction operation;
    // Where the dragged item is afterwards: "" where it was (refused), "/Trash" in the trash.
    QString landsIn;
  } cases[] = {
      {"list: a folder row", View::List, photos, "Album", true, "/Documents/f1.txt", docs, Qt::MoveAction,
       "/Photos/Album"},
      {"list: a file row stands for the shown folder", View::List, photos, "p.txt", true, "/Documents/f2.txt",
       docs, Qt::MoveAction, "/Photos"},
      {"list: the same window's empty area", View::List, docs, "", false, "/Documents/f3.txt", docs,
       Qt::IgnoreAction, ""},
      {"list: the same window's file row", View::List, docs, "f4.txt", true, "/Documents/f3.txt", docs,
       Qt::IgnoreAction, ""},
      {"list: a folder row of the same window", View::List, docs, "Folder", true, "/Documents/f3.txt", docs,
       Qt::MoveAction, "/Documents/Folder"},
      {"list: a folder onto itself", View::List, docs, "Folder", true, "/Documents/Folder", docs,
       Qt::IgnoreAction, ""},
      {"list: a folder below itself", View::List, sub, "", false, "/Documents/Folder", docs, Qt::IgnoreAction,
       ""},
      {"list: into a search", View::List, search, "", false, "/Documents/f4.txt", photos, Qt::IgnoreAction,
       ""},
      {"list: into the trash", View::List, trash, "", false, "/Documents/f4.txt", photos, Qt::IgnoreAction,
       ""},
      {"list: into a trash search", View::List, trashSearch, "", false, "/Documents/f4.txt", photos,
       Qt::IgnoreAction, ""},
      {"sidebar: the trash entry removes", View::Sidebar, photos, "/Trash", true, "/Documents/f4.txt", docs,
       Qt::MoveAction, "/Trash"},
      {"sidebar: another entry moves", View::Sidebar, photos, "/Photos", true, "/Documents/f5.txt", docs,
       Qt::MoveAction, "/Photos"},
      {"sidebar: between entries", View::Sidebar, photos, "/Photos", false, "/Documents/f6.txt", docs,
       Qt::IgnoreAction, ""},
      {"sidebar: the entry of the folder dragged from", View::Sidebar, photos, "/Documents", true,
       "/Documents/f6.txt", docs, Qt::IgnoreAction, ""},
      {"sidebar: from a window showing the trash", View::Sidebar, photos, "/Photos", true,
       "/Documents/f6.txt", trash, Qt::IgnoreAction, ""},
      {"sidebar: from a trash search", View::Sidebar, photos, "/Photos", true, "/Documents/f6.txt",
       trashSearch, Qt::IgnoreAction, ""},
      {"sidebar: from outside the application", View::Sidebar, photos, "/Photos", true, "/Documents/f6.txt",
       Window(), Qt::IgnoreAction, ""},
      {"icon: onto a file icon", View::Icon, photos, "p.txt", true, "/Documents/f6.txt", docs,
       Qt::IgnoreAction, ""},
      {"icon: onto a point with no icon", View::Icon, photos, "", true, "/Documents/f6.txt", docs,
       Qt::IgnoreAction, ""},
      {"icon: between icons", View::Icon, photos, "p.txt", false, "/Documents/f6.txt", docs, Qt::MoveAction,
       "/Photos"},
      {"icon: onto a folder icon", View::Icon, photos, "Album", true, "/Documents/f7.txt", docs,
       Qt::MoveAction, "/Photos/Album"},
      {"list: from a window showing the trash", View::List, photos, "", false, "/Documents/f8.txt", trash,
       Qt::IgnoreAction, ""},
      {"icon: from a trash search", View::Icon, photos, "", false, "/Documents/f8.txt", trashSearch,
       Qt::IgnoreAction, ""},
      {"icon: into a search", View::Icon, search, "", false, "/Documents/f8.txt", photos, Qt::IgnoreAction,
       ""},
      {"icon: into the trash", View::Icon, trash, "", false, "/Documents/f8.txt", photos, Qt::IgnoreAction,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QMimeData> data = pathListData({c.dragged});
    // The last path component: "/Documents/f1.txt" gives "f1.txt". The section taken after the
    // drop, from 0 to -2, gives the rest, "/Documents".
    const QString name = c.dragged.section('/', -1);
    // Of use to the list and icon cases only. For the sidebar the place is a path, which matches
    // no row name, and the entry is looked up among the roots instead.
    const int row = rowOf(*c.target, c.place);
    Qt::DropAction operation = Qt::IgnoreAction;
    bool accepted = false;
    switch (c.view) {
      case View::Sidebar: {
        const FileItem::Ptr entry = rootEntry(*c.target, c.place);
        ASSERT_TRUE(entry);
        // Validate stands for the pointer hovering and accept for the button being released. Both
        // get the same arguments, so that the check below can compare their answers.
        operation = c.target->dropTargets().outlineViewValidateDrop(*data, c.source, entry, c.ontoItem);
        accepted = c.target->dropTargets().outlineViewAcceptDrop(*data, c.source, entry, c.ontoItem);
        break;
      }
      case View::List:
        // The row alone decides the target here: a folder row means that folder, while a file row
        // or -1 means the folder the window shows. The last argument marks a drag that has just
        // come over the view.
        operation = c.target->dropTargets().tableViewValidateDrop(*data, c.source, row, true);
        accepted = c.target->dropTargets().tableViewAcceptDrop(*data, c.source, row);
        break;
      case View::Icon:
        // Icons are stricter than rows. On p.txt the drop is refused, beside it the drop goes into
        // the shown folder, and "onto an item" with row -1 is refused because there is no icon to
        // drop on.
        operation = c.target->dropTargets().draggingUpdated(*data, c.source, row, c.ontoItem);
        accepted = c.target->dropTargets().performDragOperation(*data, c.source, row, c.ontoItem);
        break;
    }
    EXPECT_EQ(operation, c.operation);
    // The two answers must agree: a view that shows a move and then refuses the drop, or takes a
    // drop it showed as refused, fails here.
    EXPECT_EQ(accepted, c.operation != Qt::IgnoreAction);
    // Only the target's drop targets are waited for, since the window dropped on holds the delayed
    // operation. It runs for refused cases too, so that an operation queued by mistake would show
    // in the checks that follow.
    runDropOperations(rig, {c.target});

    const QString from = c.dragged.section('/', 0, -2);
    // The backend lists a folder with a trailing slash, "Folder/" for Folder, so a refused folder
    // has to be looked for under that form. For an item that has moved away this is false.
    const bool isFolder = cloud.backend().names(from).contains(name + "/");
    if (c.landsIn.isEmpty()) {
      EXPECT_TRUE(cloud.backend().names(from).contains(isFolder ? name + "/" : name)) << "stays";
      continue;
    }
    // The plain name is enough from here on, because the cases that do move something all drag
    // files.
    EXPECT_FALSE(cloud.backend().names(from).contains(name));
    if (c.landsIn == "/Trash") {
      EXPECT_TRUE(cloud.backend().trashPaths().contains(c.dragged));
    } else {
      EXPECT_TRUE(cloud.backend().names(c.landsIn).contains(name));
    }
    // The source can be dereferenced here: the one case without a source window is a refusal and
    // has left the loop body above.
    EXPECT_FALSE(TransferRig::rowNames(*c.source).contains(name)) << "the source reloaded";
    // The item shows in the target window only if it landed in the folder that window displays.
    // f2.txt lands in "/Photos", which photos shows; f1.txt lands in "/Photos/Album" and would not
    // be among its rows.
    if (c.target->parentFileItem()->path() == c.landsIn) {
      EXPECT_TRUE(TransferRig::rowNames(*c.target).contains(name)) << "the target reloaded";
    }
  }
  // Refusing a drop is silent: none of the refusals above may have raised a message.
  EXPECT_EQ(rig.alertMessages(), QStringList());
}

// A drag of ours carries the promise of its files under the type local files come in; a drop of
// it onto another window moves the items and never asks for the promised files.
TEST_P(CloudFileWinDropTest, OurOwnDragMovesItsItemsWithoutFetchingItsFiles) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) cloud.putFile(QString("/Documents/") + name, name);
  cloud.putFolder("/Photos/Album");
  const Window docs = rig.openAt("/Documents");
  const Window photos = rig.openAt("/Photos");
  fakecloud::StorageServer& engineFiles = cloud.backend().cloud().cloud().Storage();
  // Both request logs are emptied after the windows have opened, so the count at the end covers
  // the drags and drops alone.
  rig.storageService().ClearLog();
  engineFiles.ClearLog();
  // The folders in the private temporary folder but the thumbnails' (which the moves may make).
  const auto stagingFolders = [] {
    QStringList folders = QDir(Util::temporaryDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.removeAll("Thumbnail");
    return folders;
  };
  // Taken before the first drag. A folder made to hold promised files would then show up as a
  // difference at the end.
  const QStringList foldersBefore = stagingFolders();

  enum class View { Sidebar, List, Icon };
  const struct {
    const char* name;
    View view;
    const char* dragged;
    const char* landsIn;
  } cases[] = {
      {"list view", View::List, "a.txt", "/Photos"},
      {"sidebar", View::Sidebar, "b.txt", "/Photos"},
      {"icon view", View::Icon, "c.txt", "/Photos/Album"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The data comes from the window's own drag code and so carries the file promise next to the
    // path list, which pathListData would leave out. The row is looked up anew each time, as the
    // previous move has reloaded the list.
    const std::unique_ptr<QMimeData> data = docs->transfers().tableViewWriteRows({rowOf(*docs, c.dragged)});
    ASSERT_NE(data, nullptr);
    // Looked up again for each case, because the files that land in "/Photos" can shift the
    // folder's row.
    const int album = rowOf(*photos, "Album");
    switch (c.view) {
      case View::List:
        // Row -1 is the empty area, so the file goes into the folder that photos shows.
        EXPECT_EQ(photos->dropTargets().tableViewValidateDrop(*data, docs, -1, true), Qt::MoveAction);
        EXPECT_TRUE(photos->dropTargets().tableViewAcceptDrop(*data, docs, -1));
        break;
      case View::Sidebar:
        EXPECT_EQ(
            photos->dropTargets().outlineViewValidateDrop(*data, docs, rootEntry(*photos, "/Photos"), true),
            Qt::MoveAction);
        EXPECT_TRUE(
            photos->dropTargets().outlineViewAcceptDrop(*data, docs, rootEntry(*photos, "/Photos"), true));
        break;
      case View::Icon:
        EXPECT_EQ(photos->dropTargets().draggingUpdated(*data, docs, album, true), Qt::MoveAction);
        EXPECT_TRUE(photos->dropTargets().performDragOperation(*data, docs, album, true));
        break;
    }
    runDropOperations(rig, {photos});
    EXPECT_TRUE(cloud.backend().names(c.landsIn).contains(c.dragged));
    EXPECT_FALSE(TransferRig::rowNames(*docs).contains(c.dragged)) << "the source reloaded";
  }
  // The sum is zero only if neither server was asked for file contents, whichever of the two a
  // backend reads through.
  EXPECT_EQ(
      rig.storageService().CountOf("download/begin") + engineFiles.CountOf(fakecloud::StorageServer::kOpen),
      0u);
  EXPECT_EQ(stagingFolders(), foldersBefore);
  EXPECT_EQ(rig.alertMessages(), QStringList());
}

// The top of the cloud lists the sidebar's roots: a drop onto one of them is the sidebar's drop onto
// that root's entry (cloud items from a window only; onto the trash they go to the trash), and
// nothing drops into the top itself.
TEST_P(CloudFileWinDropTest, AtTheTopADropOntoARootIsTheSidebarsDropOntoItsEntry) {
  for (int i = 1; i <= 4; ++i) cloud.putFile(QString("/Documents/f%1.txt").arg(i), "f");
  cloud.putFolder("/Photos");
  // Holds the file for the two cases that drag from outside; it is removed together with the
  // directory when the test ends.
  QTemporaryDir local;
  testing::writeFile(local.filePath("b.txt"), "b");
  const Window docs = rig.openAt("/Documents");
  const Window top = rig.openAt("/");
  ASSERT_TRUE(top->parentFileItem()->isTop());
  const std::unique_ptr<QMimeData> localFiles = fileUrlData({QUrl::fromLocalFile(local.filePath("b.txt"))});

  enum class View { List, Icon };
  const struct {
    const char* name;
    View view;
    // The path of the root under the pointer ("" none).
    QString root;
    // Passed on in the icon cases only. It separates a drop on the Photos icon, which moves, from
    // one beside it, which is refused because the top itself takes nothing.
    bool ontoItem;
    // The cloud item dragged from `docs`; none for the local file.
    QString dragged;
    Qt::DropAction operation;
    // Where the dragged item is afterwards: "" where it was (refused), "/Trash" in the trash.
    QString landsIn;
  } cases[] = {
      {"list: a root's row", View::List, "/Photos", true, "/Documents/f1.txt", Qt::MoveAction, "/Photos"},
      {"list: the trash's row", View::List, "/Trash", true, "/Documents/f2.txt", Qt::MoveAction, "/Trash"},
      {"icon: a root's icon", View::Icon, "/Photos", true, "/Documents/f3.txt", Qt::MoveAction, "/Photos"},
      {"list: the empty area", View::List, "", false, "/Documents/f4.txt", Qt::IgnoreAction, ""},
      {"icon: between the icons", View::Icon, "/Photos", false, "/Documents/f4.txt", Qt::IgnoreAction, ""},
      {"list: the root they came from", View::List, "/Documents", true, "/Documents/f4.txt", Qt::IgnoreAction,
       ""},
      {"list: local files onto a root's row", View::List, "/Photos", true, "", Qt::IgnoreAction, ""},
      {"icon: local files onto a root's icon", View::Icon, "/Photos", true, "", Qt::IgnoreAction, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QMimeData> data =
        c.dragged.isEmpty() ? fileUrlData(localFiles->urls()) : pathListData({c.dragged});
    // Local files come from outside the application, so their drag has no source window.
    const Window source = c.dragged.isEmpty() ? Window() : docs;
    // Goes from path to root to shown name to row, since the rows list names while the cases give
    // paths. An empty root stays -1, the empty area.
    const int row = c.root.isEmpty() ? -1 : rowOf(*top, rootEntry(*top, c.root)->name());
    Qt::DropAction operation = Qt::IgnoreAction;
    bool accepted = false;
    switch (c.view) {
      case View::List:
        operation = top->dropTargets().tableViewValidateDrop(*data, source, row, true);
        accepted = top->dropTargets().tableViewAcceptDrop(*data, source, row);
        break;
      case View::Icon:
        operation = top->dropTargets().draggingUpdated(*data, source, row, c.ontoItem);
        accepted = top->dropTargets().performDragOperation(*data, source, row, c.ontoItem);
        break;
    }
    EXPECT_EQ(operation, c.operation);
    EXPECT_EQ(accepted, c.operation != Qt::IgnoreAction);
    runDropOperations(rig, {top});

    // A local file has no cloud folder to have left, so it is enough that it did not arrive in the
    // root it was dropped on.
    if (c.dragged.isEmpty()) {
      EXPECT_FALSE(cloud.backend().names(c.root).contains("b.txt"));
      continue;
    }
    const QString name = c.dragged.section('/', -1);
    // One check for both outcomes: the file is still in "/Documents" exactly when the case expects
    // a refusal.
    EXPECT_EQ(cloud.backend().names("/Documents").contains(name), c.landsIn.isEmpty());
    if (c.landsIn == "/Trash") {
      EXPECT_TRUE(cloud.backend().trashPaths().contains(c.dragged));
    } else if (!c.landsIn.isEmpty()) {
      EXPECT_TRUE(cloud.backend().names(c.landsIn).contains(name));
    }
  }
  // Looks for the refused items in the top itself, the place a drop beside the roots would reach
  // if it were let through.
  EXPECT_FALSE(cloud.backend().names("/").contains("f4.txt"));
  EXPECT_FALSE(cloud.backend().names("/").contains("b.txt"));
  EXPECT_EQ(rig.alertMessages(), QStringList());
}

// The values become the rig's constructor argument. Tests of this fixture defined further down are
// instantiated as well, because GoogleTest collects them before it applies the parameters.
INSTANTIATE_TEST_SUITE_P(BothBackends, CloudFileWinDropTest, ::testing::Values(1, 2));

// For rules that do not depend on the backend: it uses the rig's default and starts from one file
// in "/Documents", one folder in "/Photos" and a window on each.
class CloudFileWinDropMorvaneTest : public ::testing::Test {
 protected:
  CloudFileWinDropMorvaneTest() {
    cloud.putFile("/Documents/a.txt", "a");
    cloud.putFolder("/Photos/Album");
    docs = rig.openAt("/Documents");
    photos = rig.openAt("/Photos");
  }

  // Declared before the windows so that it is destroyed after them; cloud refers into it.
  TransferRig rig;
  testing::BrowserTestCloud& cloud = rig.cloud;
  Window docs;
  Window photos;
};

// A listing merged into the shown folder (here the sidebar's) changes its children before the
// rows: a drop goes to the folder the row under the pointer shows.
TEST_F(CloudFileWinDropMorvaneTest, ADropOntoARowGoesToTheFolderTheRowShows) {
  cloud.putFolder("/Photos/B");
  cloud.putFile("/Photos/c.txt", "c");
  // A window of its own, opened after B and c.txt exist, so that its rows include them from the
  // start.
  const Window shown = rig.openAt("/Photos");
  ASSERT_EQ(TransferRig::rowNames(*shown), QStringList({"Album", "B", "c.txt"}));
  CategoryModel& sidebar = shown->categoryModel();
  sidebar.fetchMore(sidebar.indexOf("/Photos"));  // as the sidebar's view does on expanding it
  rig.settle();
  // The name sorts ahead of Album, which is what pushes the folder's children out of step with the
  // rows.
  cloud.putFolder("/Photos/0 New");
  sidebar.fileItem(sidebar.indexOf("/Photos"))->needUpdate();
  sidebar.reload();
  rig.settle();
  // Checks the premise of the test: child 0 is now "0 New" while row 0 still reads Album. If the
  // rows had followed, an index into the children would give the right folder by chance and the
  // test would prove nothing.
  ASSERT_EQ(shown->parentFileItem()->children().first()->name(), "0 New");
  ASSERT_EQ(TransferRig::rowNames(*shown), QStringList({"Album", "B", "c.txt"})) << "the rows as they were";

  const std::unique_ptr<QMimeData> first = pathListData({"/Documents/a.txt"});
  EXPECT_EQ(shown->dropTargets().tableViewValidateDrop(*first, docs, 0, true), Qt::MoveAction);
  // Row 0 is what the user sees as Album. The icon view is given the same row below, as both views
  // have to resolve it through the rows.
  ASSERT_TRUE(shown->dropTargets().tableViewAcceptDrop(*first, docs, 0));
  cloud.putFile("/Documents/d.txt", "d");
  const std::unique_ptr<QMimeData> second = pathListData({"/Documents/d.txt"});
  ASSERT_TRUE(shown->dropTargets().performDragOperation(*second, docs, 0, true));
  // Both accepted drops are still waiting at this point and run together, after which Album must
  // hold both files and "0 New" none.
  runDropOperations(rig, {shown});
  EXPECT_EQ(cloud.backend().names("/Photos/Album"), QStringList({"a.txt", "d.txt"}));
  EXPECT_EQ(cloud.backend().names("/Photos/0 New"), QStringList());
}

// The data is checked before anything else may use it, and one bad path voids the drop. The parent
// component case would resolve to the existing "/Documents/a.txt" and is still refused, so paths
// are not tidied up first.
TEST_F(CloudFileWinDropMorvaneTest, CloudPathsThatDoNotReadStrictlyAreRefusedEverywhere) {
  const FileItem::Ptr entry = rootEntry(*photos, "/Photos");
  const struct {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"not a JSON array", "/Documents/a.txt"},
      {"outside the account's folders", encodePathList({"/etc/passwd"})},
      {"a parent component", encodePathList({"/Documents/../Documents/a.txt"})},
      {"an empty list", encodePathList({})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    data.setData(kPathListMimeType, c.data);
    // Dragged from docs, a well-formed path would be accepted in these places, so with that source
    // the refusal can only come from the data. The null window repeats it for a drag from outside.
    for (const Window& source : {docs, Window()}) {
      EXPECT_EQ(photos->dropTargets().outlineViewValidateDrop(data, source, entry, true), Qt::IgnoreAction);
      EXPECT_FALSE(photos->dropTargets().outlineViewAcceptDrop(data, source, entry, true));
      EXPECT_EQ(photos->dropTargets().tableViewValidateDrop(data, source, -1, true), Qt::IgnoreAction);
      EXPECT_FALSE(photos->dropTargets().tableViewAcceptDrop(data, source, -1));
      EXPECT_EQ(photos->dropTargets().draggingUpdated(data, source, -1, false), Qt::IgnoreAction);
      EXPECT_FALSE(photos->dropTargets().performDragOperation(data, source, -1, false));
    }
  }
  // Looks at the queue directly, as no operation may even have been scheduled.
  EXPECT_EQ(photos->dropTargets().pendingDropOperations(), 0);
}

TEST_F(CloudFileWinDropMorvaneTest, AModalWindowRefusesEveryDrop) {
  const std::unique_ptr<QMimeData> data = pathListData({"/Documents/a.txt"});
  const FileItem::Ptr entry = rootEntry(*photos, "/Photos");
  QDialog modal;
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  // Makes sure the dialog really counts as the active modal window; without that the refusals
  // below would have no cause.
  ASSERT_NE(QApplication::activeModalWidget(), nullptr);

  EXPECT_EQ(photos->dropTargets().outlineViewValidateDrop(*data, docs, entry, true), Qt::IgnoreAction);
  EXPECT_FALSE(photos->dropTargets().outlineViewAcceptDrop(*data, docs, entry, true));
  EXPECT_EQ(photos->dropTargets().tableViewValidateDrop(*data, docs, -1, true), Qt::IgnoreAction);
  EXPECT_FALSE(photos->dropTargets().tableViewAcceptDrop(*data, docs, -1));
  EXPECT_EQ(photos->dropTargets().draggingUpdated(*data, docs, -1, false), Qt::IgnoreAction);
  EXPECT_FALSE(photos->dropTargets().performDragOperation(*data, docs, -1, false));
  modal.hide();
  // The same drag is taken as soon as the dialog is hidden, which shows that the dialog was the
  // only reason for the refusals.
  EXPECT_EQ(photos->dropTargets().draggingUpdated(*data, docs, -1, false), Qt::MoveAction);
}

TEST_F(CloudFileWinDropMorvaneTest, OfflineOnlyTheListViewRefusesAndItTellsOncePerDragComingOverIt) {
  const std::unique_ptr<QMimeData> data = pathListData({"/Documents/a.txt"});
  // Set after the windows have loaded, so only the drops meet the offline state.
  rig.state->onlineFlag = false;

  // The last argument is true when the drag comes over the list and false while it stays there.
  // Only the first call may raise the message; the second, and the drop after it, are refused
  // quietly.
  EXPECT_EQ(photos->dropTargets().tableViewValidateDrop(*data, docs, -1, true), Qt::IgnoreAction);
  EXPECT_EQ(photos->dropTargets().tableViewValidateDrop(*data, docs, -1, false), Qt::IgnoreAction);
  EXPECT_FALSE(photos->dropTargets().tableViewAcceptDrop(*data, docs, -1));
  rig.settle();
  EXPECT_EQ(rig.alertMessages(), QStringList{"offlineErrorMessage"});

  // The sidebar and the icons do not look at the connection while the drag hovers: the same data
  // that the list refused is shown as a move, and the message count stays at one.
  EXPECT_EQ(photos->dropTargets().outlineViewValidateDrop(*data, docs, rootEntry(*photos, "/Photos"), true),
            Qt::MoveAction);
  EXPECT_EQ(photos->dropTargets().draggingUpdated(*data, docs, -1, false), Qt::MoveAction);
  rig.settle();
  EXPECT_EQ(rig.alertMessages().size(), 1);
}

// Local files dropped from outside go up into the folder, their names in normal form C: the list
// view shows a copy, the icon view a move.
TEST_P(CloudFileWinDropTest, LocalFilesFromOutsideGoUpWithTheirNamesInNormalFormC) {
  cloud.putFolder("/Documents/Album");
  const Window docs = rig.openAt("/Documents");
  QTemporaryDir local;
  // An e followed by U+0301, the combining acute accent, takes two characters where form C has the
  // single é. The name is thus 9 characters long here and 8 once composed, so the two forms are
  // different strings.
  const QString decomposed = QStringLiteral("Cafe") + QChar(0x0301) + QStringLiteral(".txt");
  const QString composed = decomposed.normalized(QString::NormalizationForm_C);
  testing::writeFile(local.filePath(decomposed), "crème");
  QDir().mkpath(local.filePath("dir"));
  // The length is given because the content starts with a zero byte; without it the text would end
  // there and the file would be empty.
  testing::writeFile(local.filePath("dir/inner.bin"), QByteArray("\0\1\2", 3));
  const std::unique_ptr<QMimeData> files = fileUrlData(
      {QUrl::fromLocalFile(local.filePath(decomposed)), QUrl::fromLocalFile(local.filePath("dir"))});

  // A null source is a drag from outside, and row -1 is the empty area, meaning the folder shown.
  EXPECT_EQ(docs->dropTargets().tableViewValidateDrop(*files, nullptr, -1, true), Qt::CopyAction);
  ASSERT_TRUE(docs->dropTargets().tableViewAcceptDrop(*files, nullptr, -1));
  runDropOperations(rig, {docs});
  // Read under the composed name, though the local file has the decomposed one. The dropped folder
  // arrives with its contents under its own name.
  EXPECT_EQ(testing::cloudBytes("/Documents/" + composed), "crème");
  EXPECT_EQ(testing::cloudBytes("/Documents/dir/inner.bin"), QByteArray("\0\1\2", 3));
  EXPECT_TRUE(TransferRig::rowNames(*docs).contains(composed)) << "reloaded";

  const int album = rowOf(*docs, "Album");
  // The same data dropped on a folder icon goes into Album, next to the copies already in
  // "/Documents". The icon view shows a move for it where the list showed a copy.
  EXPECT_EQ(docs->dropTargets().draggingUpdated(*files, nullptr, album, true), Qt::MoveAction);
  ASSERT_TRUE(docs->dropTargets().performDragOperation(*files, nullptr, album, true));
  runDropOperations(rig, {docs});
  EXPECT_EQ(testing::cloudBytes("/Documents/Album/" + composed), "crème");
  EXPECT_EQ(rig.alertMessages(), QStringList());

  // One web address voids the whole drop, even with a valid local file beside it, so no part of it
  // is uploaded.
  const std::unique_ptr<QMimeData> mixed =
      fileUrlData({QUrl::fromLocalFile(local.filePath(decomposed)), QUrl("https://example.com/x")});
  EXPECT_EQ(docs->dropTargets().tableViewValidateDrop(*mixed, nullptr, -1, true), Qt::IgnoreAction);
  EXPECT_FALSE(docs->dropTargets().performDragOperation(*mixed, nullptr, -1, false));
}

// The window's views answering synthetic drag events (whose source is none: a drag from outside).
class CloudFileWindowViewDropTest : public ::testing::Test {
 protected:
  // Opens a real window on "/Photos" and waits until it is on screen, because the tests aim at
  // points taken from the laid-out rows and entries.
  CloudFileWindowViewDropTest() {
    cloud.putFile("/Documents/a.txt", "a");
    cloud.putFile("/Photos/p.txt", "p");
    window = rig.openAt("/Photos");
    view = std::make_unique<CloudFileWindowView>(window);
    view->resize(1000, 900);
    window->showWindow();
    // An expectation, since GoogleTest's assertions return from the enclosing function and so
    // cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QCoreApplication::processEvents();
  }
  // What a view made of a drag event. The defaulted comparison lets a test check acceptance and
  // action in one expectation.
  struct Answer {
    bool accepted;
    Qt::DropAction action;
    bool operator==(const Answer&) const = default;
  };
  // A drag coming over the view's viewport at the point: refused when the view ignores it on
  // entering, else the answer to the move that follows.
  static Answer dragOver(QAbstractItemView& itemView, const QPoint& point, const QMimeData& data) {
    // Offers both copy and move, so that the view chooses the action itself. The event goes to the
    // viewport, which is where Qt delivers drags over an item view.
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(itemView.viewport(), &enter);
    if (!enter.isAccepted()) return {false, Qt::IgnoreAction};
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(itemView.viewport(), &move);
    // The action of an ignored event means nothing, so it is replaced by Qt::IgnoreAction;
    // refusals then compare equal whatever the event held.
    return {move.isAccepted(), move.isAccepted() ? move.dropAction() : Qt::IgnoreAction};
  }
  // A drag coming over the view at the point and dropped there (a drop goes to the widget that took
  // the drag on entering).
  static Answer drop(QAbstractItemView& itemView, const QPoint& point, const QMimeData& data) {
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(itemView.viewport(), &enter);
    if (!enter.isAccepted()) return {false, Qt::IgnoreAction};
    QDropEvent event(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(itemView.viewport(), &event);
    // The action left in the event is the one the drag's source is told, and it may differ from
    // what was shown while hovering.
    return {event.isAccepted(), event.dropAction()};
  }

  // The order matters on destruction: the view goes first, then the window it shows, then the rig
  // below them both.
  TransferRig rig;
  testing::BrowserTestCloud& cloud = rig.cloud;
  Window window;
  std::unique_ptr<CloudFileWindowView> view;
};

// A synthetic drag has no source, so it comes from outside: the sidebar refuses its cloud items
// wherever it goes. Where it would land had it come from a window is the place under the pointer.
TEST_F(CloudFileWindowViewDropTest, TheSidebarTakesCloudItemsOntoAnEntryFromOurWindowsOnly) {
  QTreeView& sidebar = *view->categoryOutlineView();
  const QModelIndex photosEntry = window->categoryModel().indexOf("/Photos");
  const QRect photos = sidebar.visualRect(photosEntry);
  const QRect last = sidebar.visualRect(window->categoryModel().indexOf("/Trash"));
  // The point below the entries lies 8 pixels under the last one. Were the viewport too short for
  // it, the point would fall outside and test nothing.
  ASSERT_LT(last.bottom() + 10, sidebar.viewport()->height()) << "room below the entries";
  // One pixel under the entry's upper edge counts as the gap between two entries, whereas the
  // center counts as the entry itself.
  const QPoint between(photos.center().x(), photos.top() + 1);
  const QPoint below(photos.center().x(), last.bottom() + 8);
  const std::unique_ptr<QMimeData> items = pathListData({"/Documents/a.txt"});

  for (const QPoint& point : {photos.center(), between, below}) {
    EXPECT_EQ(dragOver(sidebar, point, *items), (Answer{false, Qt::IgnoreAction}));
    EXPECT_EQ(drop(sidebar, point, *items), (Answer{false, Qt::IgnoreAction}));
  }
  // Would run anything the refused drops had queued by mistake before the folder is checked.
  runDropOperations(rig, {window});
  EXPECT_EQ(cloud.backend().names("/Photos"), QStringList({"p.txt"}));

  using Place = ItemViewDropTarget::Place;
  // Asks for the place directly, since the synthetic events are refused before their place could
  // show. The entries are stacked, hence the vertical direction.
  const auto placeAt = [&](const QPoint& point) {
    return ItemViewDropTarget::placeAt(sidebar, point, Qt::Vertical);
  };
  EXPECT_EQ(placeAt(photos.center()).index, photosEntry);
  EXPECT_TRUE(placeAt(photos.center()).ontoItem);
  EXPECT_FALSE(placeAt(between).ontoItem) << "between two entries";
  EXPECT_FALSE(placeAt(below).index.isValid()) << "below the entries";
  const Window docs = rig.openAt("/Documents");
  const Place onto = placeAt(photos.center());
  // Joins the two halves: the place computed from the pointer, and a source window the synthetic
  // event cannot carry. The data refused above is now accepted.
  ASSERT_TRUE(window->dropTargets().outlineViewAcceptDrop(
      *items, docs, window->categoryModel().fileItem(onto.index), onto.ontoItem));
  runDropOperations(rig, {window});
  EXPECT_EQ(cloud.backend().names("/Photos"), QStringList({"a.txt", "p.txt"}));
  EXPECT_TRUE(TransferRig::rowNames(*window).contains("a.txt")) << "reloaded";
}

TEST_F(CloudFileWindowViewDropTest, TheFileViewsTakeLocalFilesAndReportACopy) {
  QTemporaryDir local;
  testing::writeFile(local.filePath("new.txt"), "new");
  const std::unique_ptr<QMimeData> files = fileUrlData({QUrl::fromLocalFile(local.filePath("new.txt"))});
  const std::unique_ptr<QMimeData> web = fileUrlData({QUrl("https://example.com/x")});
  ListTableView& list = *view->fileTableView();
  // Near the lower edge of the viewport, far below the single row, so the drop means the shown
  // folder.
  const QPoint belowRows(20, list.viewport()->height() - 10);

  EXPECT_EQ(dragOver(list, belowRows, *web), (Answer{false, Qt::IgnoreAction}));
  EXPECT_EQ(dragOver(list, belowRows, *files), (Answer{true, Qt::CopyAction}));
  EXPECT_EQ(drop(list, belowRows, *files), (Answer{true, Qt::CopyAction}));
  runDropOperations(rig, {window});
  EXPECT_EQ(testing::cloudBytes("/Photos/new.txt"), "new");

  // Switches the window to icons. The refresh and the event processing have to come before the
  // geometry is read, or visualRect would describe an icon view that is not laid out yet.
  window->viewOptions().iconViewMenuAction();
  view->refresh();
  QCoreApplication::processEvents();
  ImageBrowserView& icons = *view->imageBrowserView();
  const QRect file = icons.visualRect(window->fileListModel().index(rowOf(*window, "p.txt"), 0));
  const QPoint empty(icons.viewport()->width() - 10, icons.viewport()->height() - 10);
  // A second file, because new.txt is already in "/Photos" from the drop onto the list.
  testing::writeFile(local.filePath("other.txt"), "other");
  const std::unique_ptr<QMimeData> other = fileUrlData({QUrl::fromLocalFile(local.filePath("other.txt"))});
  // Unlike a file row in the list, a file icon does not stand for the shown folder, so hovering
  // and dropping are both refused.
  EXPECT_EQ(dragOver(icons, file.center(), *other), (Answer{false, Qt::IgnoreAction})) << "a file icon";
  EXPECT_EQ(drop(icons, file.center(), *other), (Answer{false, Qt::IgnoreAction}));
  EXPECT_EQ(dragOver(icons, empty, *other), (Answer{true, Qt::MoveAction}));
  // The source is told of a copy: a source told its files moved might delete them first.
  EXPECT_EQ(drop(icons, empty, *other), (Answer{true, Qt::CopyAction}));
  runDropOperations(rig, {window});
  EXPECT_EQ(testing::cloudBytes("/Photos/other.txt"), "other");
  EXPECT_EQ(rig.alertMessages(), QStringList());
}

// The view shows where a drop would land: the folder row under a drag it takes is highlighted,
// nothing over a file row (the drop lands in the shown folder) or a refused place; the highlight
// goes when the drag leaves. At the viewport's edge the drag scrolls the list.
TEST_F(CloudFileWindowViewDropTest, ADragHighlightsTheFolderItWouldLandInAndScrollsAtTheEdge) {
  cloud.putFolder("/Photos/Album");
  // The names run from z00.txt to z79.txt: enough rows to overflow the list, all sorting after
  // Album and p.txt, which therefore stay visible at the top.
  for (int i = 0; i < 80; ++i) cloud.putFile(QString("/Photos/z%1.txt").arg(i, 2, 10, QChar('0')), "z");
  // The fixture opened the window before these files existed, so it has to load the folder again.
  window->reloadMenuAction();
  rig.settle();
  window->viewOptions().nameOrderMenuAction();
  view->refresh();
  QCoreApplication::processEvents();
  QTemporaryDir local;
  testing::writeFile(local.filePath("new.txt"), "new");
  const std::unique_ptr<QMimeData> files = fileUrlData({QUrl::fromLocalFile(local.filePath("new.txt"))});
  const std::unique_ptr<QMimeData> web = fileUrlData({QUrl("https://example.com/x")});
  ListTableView& list = *view->fileTableView();
  // The highlight is a child of the viewport found by its object name, so its geometry can be
  // compared directly with row rectangles, which use the viewport's coordinates.
  auto* indicator = list.viewport()->findChild<QWidget*>("dropIndicator");
  ASSERT_NE(indicator, nullptr);
  const QRect album = list.visualRect(window->fileListModel().index(rowOf(*window, "Album"), 0));
  const QRect file = list.visualRect(window->fileListModel().index(rowOf(*window, "p.txt"), 0));

  EXPECT_EQ(dragOver(list, album.center(), *files), (Answer{true, Qt::CopyAction}));
  EXPECT_TRUE(indicator->isVisible());
  // The highlight spans the whole width of the viewport, not just the first column that visualRect
  // was asked about.
  EXPECT_EQ(indicator->geometry(), QRect(0, album.top(), list.viewport()->width(), album.height()));
  EXPECT_EQ(dragOver(list, file.center(), *files), (Answer{true, Qt::CopyAction}));
  EXPECT_FALSE(indicator->isVisible()) << "a file row stands for the shown folder";
  // Brings the highlight back, so that finding it hidden after the next drag is due to the
  // refusal. The same is done before the leave event.
  dragOver(list, album.center(), *files);
  EXPECT_EQ(dragOver(list, album.center(), *web), (Answer{false, Qt::IgnoreAction}));
  EXPECT_FALSE(indicator->isVisible()) << "refused";
  dragOver(list, album.center(), *files);
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(list.viewport(), &leave);
  EXPECT_FALSE(indicator->isVisible());

  QScrollBar& bar = *list.verticalScrollBar();
  ASSERT_GT(bar.maximum(), 0) << "the rows do not fit";
  ASSERT_EQ(bar.value(), 0);
  // Two pixels above the lower edge. The scroll position is read straight afterwards, so the move
  // event itself has to scroll the list.
  dragOver(list, QPoint(list.viewport()->width() / 2, list.viewport()->height() - 2), *files);
  const int scrolled = bar.value();
  EXPECT_GT(scrolled, 0);
  dragOver(list, QPoint(list.viewport()->width() / 2, list.viewport()->height() / 2), *files);
  EXPECT_EQ(bar.value(), scrolled) << "away from the edges nothing scrolls";
  // One pixel under the upper edge scrolls back up. How far is left open; it only has to be less
  // than before.
  dragOver(list, QPoint(list.viewport()->width() / 2, 1), *files);
  EXPECT_LT(bar.value(), scrolled);
  // Ends the drag that was left hovering, so that nothing of it remains when the queue is checked.
  QCoreApplication::sendEvent(list.viewport(), &leave);
  runDropOperations(rig, {window});
  EXPECT_FALSE(cloud.backend().names("/Photos").contains("new.txt")) << "nothing dropped";
}

// The source of a drag is a widget, which has to be traced to its window so that a drop knows
// which folder it came from. Two windows are open, so returning just any window would fail.
TEST_F(CloudFileWindowViewDropTest, ADragIsAWindowsWhenItsSourceIsOneOfItsFileViews) {
  const Window other = rig.openAt("/Documents");
  CloudFileWindowView otherView(other);
  EXPECT_EQ(CloudFileWindowView::dragSourceWindow(otherView.fileTableView()), other);
  // The viewport inside a file view counts as that view.
  EXPECT_EQ(CloudFileWindowView::dragSourceWindow(otherView.imageBrowserView()->viewport()), other);
  EXPECT_EQ(CloudFileWindowView::dragSourceWindow(view->fileTableView()), window);
  // The sidebar belongs to the window but is no file view, so a drag from it has no source window,
  // just like a drag with no widget at all.
  EXPECT_EQ(CloudFileWindowView::dragSourceWindow(otherView.categoryOutlineView()), nullptr);
  EXPECT_EQ(CloudFileWindowView::dragSourceWindow(nullptr), nullptr);
}

}  // namespace
}  // namespace kc
