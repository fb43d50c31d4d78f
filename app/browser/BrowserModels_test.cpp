// The sidebar's and the list's models over folders listed from the fake service: the roots, the
// lazy rows of the sidebar and its reload, the list's cells, its sorts and the re-sort that keeps
// the selection.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>

#include "BrowserRoles.h"
#include "CategoryModel.h"
#include "DateText.h"
#include "FileItemSort.h"
#include "FileListModel.h"
#include "QtTestPrinters.h"
#include "RootFileItems.h"
#include "SizeText.h"
#include "TestEnvironment.h"
#include "testsupport/BrowserTestCloud.h"

namespace kc {
namespace {

using testing::BrowserTestCloud;

// Keeps the order of the items, so that comparing the result also checks their order.
QStringList pathsOf(const QList<FileItem::Ptr>& items) {
  QStringList paths;
  for (const FileItem::Ptr& item : items) paths.append(item->path());
  return paths;
}

// Each case lists the roots that its settings take away, and the rest must stay in the order of
// the full list. Disabling "sync" removes /Sync and leaves nine roots, the values "limit_on" and
// "default_on" remove nothing, and "music" and "desktop" have no effect even when disabled.
TEST(RootFileItemsTest, TheRootsFollowTheBaseSettingsWithTheTrashLast) {
  // Set before the roots are made, because the display name compared at the end comes from
  // Properties, and restored when the test ends.
  testing::ScopedEnv bundle{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  const QStringList all{"/Sync",  "/Desktop", "/Documents", "/Photos",     "/CameraUpload",
                        "/Music", "/Movies",  "/Quillbox",  "/UserFolder", "/Trash"};
  const struct {
    BaseSettingMap settings;
    QStringList left;
  } cases[] = {
      {{}, {}},
      {{{"sync", "enable"}, {"file_camera_sync", "limit_on"}, {"folder", "default_on"}}, {}},
      {{{"sync", "disable"}}, {"/Sync"}},
      {{{"file_camera_sync", "disable"}, {"folder", "disable"}}, {"/CameraUpload", "/UserFolder"}},
      {{{"music", "disable"}, {"desktop", "disable"}}, {}},
  };
  for (const auto& c : cases) {
    QStringList expected = all;
    for (const QString& path : c.left) expected.removeAll(path);
    const QList<FileItem::Ptr> roots = RootFileItems::make(c.settings);
    EXPECT_EQ(pathsOf(roots), expected) << c.left.join(',').toStdString();
    for (const FileItem::Ptr& root : roots) {
      EXPECT_TRUE(root->isDirectory());
      EXPECT_FALSE(root->parent());
    }
  }
  // With no settings nothing is left out, so index 2 is /Documents, after /Sync and /Desktop.
  EXPECT_EQ(RootFileItems::make({})[2]->name(), *Properties::sharedInstance().documentsFolderDisplayName());
  // Drops the shared instance, so that later tests do not go on with one used while the bundle
  // variable was set.
  Properties::resetSharedInstance();
}

class BrowserModelsTest : public ::testing::Test {
 protected:
  // Qt's checks of the model's contract run on every signal of the model; a breach aborts.
  static QAbstractItemModelTester checked(QAbstractItemModel& model) {
    // The tester cannot be copied, so it is built directly in the caller's variable. The caller
    // must keep it in a named local, because the checks end when it is destroyed.
    return QAbstractItemModelTester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  }

  BrowserTestCloud cloud_{2};
};

// A layout change promises the same rows in another order: counts the changes that broke it.
class RowCountsAcrossLayoutChanges {
 public:
  // Connect this before the changes of interest: it compares the row count at the start of a
  // layout change with the count at its end.
  explicit RowCountsAcrossLayoutChanges(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, &context_,
                     [&model, this] { rowsBefore_ = model.rowCount(); });
    // The comparison adds 1 for a change that altered the row count and 0 for one that kept it.
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context_,
                     [&model, this] { broken_ += model.rowCount() != rowsBefore_; });
  }
  int broken() const { return broken_; }

 private:
  // Receiver of both connections. They end when it is destroyed, so the lambdas do not use this
  // object after its lifetime.
  QObject context_;
  int rowsBefore_ = 0;
  int broken_ = 0;
};

// Follows one folder from unlisted to listed. Before the fetch it claims children but has no rows,
// which lets a view offer to expand it; afterwards its rows are known, and an empty subfolder
// stops claiming any once it has been listed too.
TEST_F(BrowserModelsTest, TheSidebarFetchesFolderRowsLazilyAndNeverInTheTrash) {
  cloud_.putFolder("/Documents/A");
  cloud_.putFolder("/Documents/B/Inner");
  cloud_.putFile("/Documents/f.txt", "f");
  CategoryModel model(RootFileItems::make({}));
  // Only the ten roots exist at first, with the trash in the last row, 9.
  ASSERT_EQ(model.rowCount(), 10);
  const QModelIndex documents = model.indexOf("/Documents");
  const QModelIndex trash = model.indexOf("/Trash");
  ASSERT_EQ(model.fileItem(documents)->path(), "/Documents");
  EXPECT_EQ(trash.row(), 9);
  EXPECT_EQ(model.data(documents).toString(), model.fileItem(documents)->name());
  EXPECT_EQ(model.data(documents, BrowserRoles::IconNameRole).toString(), "icon_19_128");
  EXPECT_FALSE(model.hasChildren(trash));
  EXPECT_FALSE(model.canFetchMore(trash));
  // The two answers differ on purpose: the folder may have children, but none are known before it
  // is listed.
  EXPECT_TRUE(model.hasChildren(documents));
  EXPECT_EQ(model.rowCount(documents), 0);

  ASSERT_TRUE(model.canFetchMore(documents));
  model.fetchMore(documents);
  EXPECT_FALSE(model.canFetchMore(documents)) << "never listed twice at once";
  // The fetch is still under way when fetchMore() returns, so the rows can be checked only after
  // this wait.
  ASSERT_TRUE(cloud_.drainUntil([&] { return !model.isFetching(); }));
  // Three entries were put in the folder, but f.txt is a file and gets no row in the sidebar,
  // which leaves A and B.
  ASSERT_EQ(model.rowCount(documents), 2);
  const QModelIndex b = model.index(1, 0, documents);
  EXPECT_EQ(model.data(b).toString(), "B");
  EXPECT_EQ(model.parent(b), documents);
  // Looking up a path gives the same index as walking to it by row, but only for rows already
  // fetched, as the next check shows with Inner.
  EXPECT_EQ(model.indexOf("/Documents/B"), b);
  EXPECT_FALSE(model.indexOf("/Documents/B/Inner").isValid()) << "not fetched yet";
  EXPECT_TRUE(model.hasChildren(b));
  const QModelIndex a = model.index(0, 0, documents);
  EXPECT_TRUE(model.hasChildren(a)) << "a folder not listed yet may have rows";
  // From here Qt's checks also fetch every row they meet.
  const auto tester = checked(model);
  // The checks may have begun this listing already, so the test waits for the end of fetching and
  // not for this one call.
  model.fetchMore(a);
  ASSERT_TRUE(cloud_.drainUntil([&] { return !model.isFetching(); }));
  EXPECT_FALSE(model.hasChildren(a)) << "listed empty";
}

// A cancel from another requester of the same node ends the sidebar's fetch incomplete: the
// folder stays to fetch, by the view or by reload().
TEST_F(BrowserModelsTest, AFolderWhoseFetchWasCancelledCanBeFetchedAgain) {
  cloud_.putFolder("/Documents/A");
  const std::function<void(CategoryModel&, const QModelIndex&)> again[] = {
      [](CategoryModel& model, const QModelIndex& folder) { model.fetchMore(folder); },
      [](CategoryModel& model, const QModelIndex&) { model.reload(); },
  };
  // Each way of fetching again gets a model of its own, so the second case also starts from a
  // folder that this model has not listed.
  for (const auto& fetchAgain : again) {
    CategoryModel model(RootFileItems::make({}));
    const QModelIndex documents = model.indexOf("/Documents");
    model.fetchMore(documents);
    // The cancel goes to the node itself, past the model, which has to notice that its fetch ended
    // without a result.
    model.fileItem(documents)->cancelUpdateChildren(true);
    ASSERT_TRUE(cloud_.drainUntil([&] { return !model.isFetching(); }));
    // No rows together with "may have children" and "can be fetched" is the state before any
    // listing. If the folder counted as listed instead, it would look empty and could not be
    // expanded.
    EXPECT_EQ(model.rowCount(documents), 0);
    EXPECT_TRUE(model.hasChildren(documents));
    EXPECT_TRUE(model.canFetchMore(documents));

    fetchAgain(model, documents);
    ASSERT_TRUE(cloud_.drainUntil([&] { return !model.isFetching(); }));
    ASSERT_EQ(model.rowCount(documents), 1);
    EXPECT_EQ(model.data(model.index(0, 0, documents)).toString(), "A");
    // A completed listing, unlike a cancelled one, leaves nothing more to fetch.
    EXPECT_FALSE(model.canFetchMore(documents));
  }
}

// A folder marked by needUpdate lists again on reload; rows that stay keep their indexes.
TEST_F(BrowserModelsTest, TheSidebarsReloadListsMarkedFoldersAgainKeepingTheRowsThatStay) {
  cloud_.putFolder("/Documents/A");
  cloud_.putFolder("/Documents/B");
  CategoryModel model(RootFileItems::make({}));
  const QModelIndex documents = model.indexOf("/Documents");
  model.fetchMore(documents);
  ASSERT_TRUE(cloud_.drainUntil([&] { return !model.isFetching(); }));
  // Taken while B is in row 1, behind A. The persistent index shows whether the model announces
  // its row changes properly, and the item pointer shows whether the node object itself is kept.
  const QPersistentModelIndex b = model.indexOf("/Documents/B");
  const FileItem::Ptr itemB = model.fileItem(b);

  // The service changes behind the model's back: A goes and C comes. The model can learn of it
  // only through a new listing.
  cloud_.putInTrash("/Documents/A");
  cloud_.putFolder("/Documents/C");
  model.reload();
  EXPECT_FALSE(model.isFetching()) << "nothing marked, nothing listed";
  // From here Qt's checks also fetch every row they meet.
  const auto tester = checked(model);
  // Waits out the fetches that the checks started, so that they are not mixed up with the reload
  // below.
  ASSERT_TRUE(cloud_.drainUntil([&] { return !model.isFetching(); }));
  // Without this mark reload() would list nothing, as the check above has shown.
  model.fileItem(documents)->needUpdate();
  model.reload();
  ASSERT_TRUE(cloud_.drainUntil([&] { return !model.isFetching(); }));
  ASSERT_EQ(model.rowCount(documents), 2);
  EXPECT_EQ(model.data(model.index(0, 0, documents)).toString(), "B");
  EXPECT_EQ(model.data(model.index(1, 0, documents)).toString(), "C");
  // With A gone, B moves from row 1 to row 0. The index stays valid only if the model removes and
  // inserts single rows; a reset would invalidate it.
  ASSERT_TRUE(b.isValid());
  EXPECT_EQ(b.row(), 0);
  EXPECT_EQ(model.fileItem(b), itemB);

  // The list view sorts the same node's children in place; the sidebar's rows follow on reload.
  FileItemSort::sort(model.fileItem(documents)->childrenForSorting(), SortKey::Name, Qt::DescendingOrder);
  // The result is checked without waiting, so reload() has to take over the new order at once: C
  // moves to row 0 and B to row 1, with its index following.
  model.reload();
  EXPECT_EQ(model.data(model.index(0, 0, documents)).toString(), "C");
  EXPECT_EQ(b.row(), 1);
  EXPECT_EQ(model.fileItem(b), itemB);
}

// Covers the cells of a folder and of a file, the mapping between columns and their identifiers,
// and the switch that makes names editable.
TEST_F(BrowserModelsTest, TheListShowsTheFiveColumns) {
  const QDateTime date = QDateTime::fromSecsSinceEpoch(1600000000);
  cloud_.putFolder("/Documents/Box");
  cloud_.putFile("/Documents/report.pdf", QByteArray(3000, 'r'), date);
  const FileItem::Ptr documents = FileItem::make("/Documents", "Documents", true, nullptr);
  ASSERT_TRUE(cloud_.list(documents));
  FileListModel model;
  const auto tester = checked(model);
  // Without a parent folder the model is empty but must still satisfy Qt's checks, which are
  // already attached.
  EXPECT_EQ(model.rowCount(), 0);
  model.setParentFileItem(documents);
  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.columnCount(), 5);
  const FileItem::Ptr report = model.fileItem(1);
  ASSERT_EQ(report->name(), "report.pdf");
  // Size, kind and date are expected as the item or the shared text helpers give them. The cases
  // thus check that a column shows the right field, not how the text is formatted. A folder shows
  // "--" in place of a size.
  const struct {
    int row;
    FileListModel::Column column;
    QString identifier;
    QString text;
  } cases[] = {
      {0, FileListModel::Name, "nameColumn", "Box"},
      {0, FileListModel::Size, "sizeColumn", "--"},
      {1, FileListModel::Name, "nameColumn", "report.pdf"},
      {1, FileListModel::Place, "placeColumn", "/Documents"},
      {1, FileListModel::Size, "sizeColumn", Util::humanReadableSize(report->size())},
      {1, FileListModel::Kind, "kindColumn", report->kind()},
      {1, FileListModel::ModDate, "modDateColumn", Util::humanReadable(date)},
  };
  for (const auto& c : cases) {
    // The mapping is checked in both directions, so a column added on one side only would fail
    // here.
    EXPECT_EQ(FileListModel::columnIdentifier(c.column), c.identifier);
    EXPECT_EQ(FileListModel::columnOf(c.identifier), c.column);
    EXPECT_EQ(model.data(model.index(c.row, c.column)).toString(), c.text) << c.identifier.toStdString();
  }
  EXPECT_FALSE(report->kind().isEmpty());
  EXPECT_EQ(model.data(model.index(1, FileListModel::Name), BrowserRoles::IconNameRole).toString(),
            report->icon());
  EXPECT_EQ(model.data(model.index(1, FileListModel::Name), BrowserRoles::OverlayNameRole).toString(), "");
  // An unknown identifier gives -1, which callers must test for before using the result as a
  // column.
  EXPECT_EQ(FileListModel::columnOf("otherColumn"), -1);
  EXPECT_EQ(model.headerData(FileListModel::Size, Qt::Horizontal).toString(), "Size");

  // Two conditions make a cell editable: the switch must be on and the column must be Name. The
  // Size cell therefore stays read-only even while the switch is on.
  EXPECT_FALSE(model.flags(model.index(1, FileListModel::Name)) & Qt::ItemIsEditable) << "not at first";
  model.setNameEditable(true);
  EXPECT_TRUE(model.flags(model.index(1, FileListModel::Name)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(1, FileListModel::Size)) & Qt::ItemIsEditable);
  model.setNameEditable(false);
  EXPECT_FALSE(model.flags(model.index(1, FileListModel::Name)) & Qt::ItemIsEditable);
}

// The Finder's order compares numbers by value and ignores case; the other orders follow their
// field, and both directions sort the folder's own children in place.
TEST_F(BrowserModelsTest, TheSortsOrderTheFoldersChildrenInPlace) {
  cloud_.putFile("/Documents/file10", "1");
  cloud_.putFile("/Documents/File2", QByteArray(5000, '2'));
  cloud_.putFile("/Documents/file1", QByteArray(2000, '3'));
  const FileItem::Ptr documents = FileItem::make("/Documents", "Documents", true, nullptr);
  ASSERT_TRUE(cloud_.list(documents));
  FileListModel model;
  const auto tester = checked(model);
  model.setParentFileItem(documents);
  // The row of file10 is searched for, so the test does not depend on the order in which the
  // listing arrived.
  int rowOf10 = -1;
  for (int row = 0; row < model.rowCount(); ++row)
    if (model.fileItem(row)->name() == "file10") rowOf10 = row;
  // Placed in the Size column rather than the first, so that a sort that moved the index to the
  // right row but lost its column would be caught.
  const QPersistentModelIndex file10 = model.index(rowOf10, FileListModel::Size);
  const FileItem::Ptr itemOf10 = model.fileItem(rowOf10);
  // By name the order is 1, 2, 10 with case ignored; a plain text comparison would put "File2"
  // first for its capital and "file10" before any "file2". By size the files hold 1, 2000 and 5000
  // bytes, so file10 comes first.
  const struct {
    SortKey key;
    Qt::SortOrder order;
    QStringList names;
  } cases[] = {
      {SortKey::Name, Qt::AscendingOrder, {"file1", "File2", "file10"}},
      {SortKey::Name, Qt::DescendingOrder, {"file10", "File2", "file1"}},
      {SortKey::Size, Qt::AscendingOrder, {"file10", "file1", "File2"}},
      {SortKey::Size, Qt::DescendingOrder, {"File2", "file1", "file10"}},
  };
  for (const auto& c : cases) {
    // The cases run on one model, so each sort starts from the order the previous one left.
    model.sortChildren(c.key, c.order);
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) names.append(model.data(model.index(row, 0)).toString());
    EXPECT_EQ(names, c.names);
    // Compares with the folder's own list, because the sort must reorder the children themselves
    // and not just the model's view of them.
    EXPECT_EQ(model.fileItem(0), documents->children().first()) << "rows are the children's order";
    EXPECT_EQ(model.fileItem(file10.row()), itemOf10) << "persistent indexes follow their items";
    EXPECT_EQ(file10.column(), FileListModel::Size);
  }
}

// A sync run redraws the list by reload(): while the rows still hold the folder's children in
// their order, an open name editor and the current index stay (no reset), and the badges redraw.
TEST_F(BrowserModelsTest, AReloadOfTheSameChildrenKeepsTheRows) {
  cloud_.putFile("/Documents/a", "a");
  cloud_.putFile("/Documents/b", "b");
  const FileItem::Ptr documents = FileItem::make("/Documents", "Documents", true, nullptr);
  ASSERT_TRUE(cloud_.list(documents));
  FileListModel model;
  const auto tester = checked(model);
  model.setParentFileItem(documents);
  int resets = 0;
  QList<std::pair<QModelIndex, QModelIndex>> changed;
  // Connected after the folder was set, so the first filling of the model is not counted.
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(&model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     changed.append({from, to});
                   });
  const QPersistentModelIndex b = model.index(1, FileListModel::Name);

  // The mark makes the folder list again, so that reload() meets children that really went through
  // a second merge.
  documents->needUpdate();
  ASSERT_TRUE(cloud_.list(documents));  // the merge keeps the a and b objects
  model.reload();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(b.row(), 1);
  EXPECT_EQ(model.fileItem(b.row())->name(), "b");
  // Exactly one change is expected, reaching from the first cell to the last column of row 1, so
  // that both rows are redrawn in one signal.
  EXPECT_EQ(changed, (QList<std::pair<QModelIndex, QModelIndex>>{
                         {model.index(0, 0), model.index(1, FileListModel::ColumnCount - 1)}}))
      << "every row may show another badge";

  // A third child no longer matches the two rows held, so this reload cannot keep them and resets
  // once.
  cloud_.putFile("/Documents/c", "c");
  documents->needUpdate();
  ASSERT_TRUE(cloud_.list(documents));
  model.reload();
  EXPECT_EQ(resets, 1) << "other children: the rows are taken anew";
  EXPECT_EQ(model.rowCount(), 3);
}

// A listing merged into the shown folder since the rows were taken changes the membership, which
// a layout change cannot announce: the sort shows the sorted children through a reset.
TEST_F(BrowserModelsTest, ASortAfterAMergedListingShowsTheNewChildren) {
  cloud_.putFile("/Documents/b", "b");
  cloud_.putFile("/Documents/c", "c");
  const FileItem::Ptr documents = FileItem::make("/Documents", "Documents", true, nullptr);
  ASSERT_TRUE(cloud_.list(documents));
  FileListModel model;
  const auto tester = checked(model);
  // Watches from before the first filling, so the layout changes of the whole test are covered.
  const RowCountsAcrossLayoutChanges layouts(model);
  model.setParentFileItem(documents);
  // The cases build on each other: b and c gain a, then lose b, then swap a for d. The last one
  // keeps the count at two while the members change, so a model that compared only the counts
  // would miss it.
  const struct {
    const char* put;
    const char* trashed;
    QStringList names;
  } cases[] = {
      {"a", nullptr, {"a", "b", "c"}},
      {nullptr, "b", {"a", "c"}},
      {"d", "a", {"c", "d"}},
  };
  for (const auto& c : cases) {
    if (c.put) cloud_.putFile(QString("/Documents/") + c.put, c.put);
    if (c.trashed) cloud_.putInTrash(QString("/Documents/") + c.trashed);
    documents->needUpdate();
    ASSERT_TRUE(cloud_.list(documents));
    // No reload() comes between the listing and the sort, so the model still holds the rows of the
    // earlier children when it is asked to sort.
    model.sortChildren(SortKey::Name, Qt::AscendingOrder);
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) names.append(model.fileItem(row)->name());
    EXPECT_EQ(names, c.names);
  }
  // Here the members are the same as at the last sort and only their order turns, from c, d to d,
  // c.
  model.sortChildren(SortKey::Name, Qt::DescendingOrder);
  EXPECT_EQ(model.fileItem(0)->name(), "d");
  // A layout change that altered the number of rows would have been counted, even if the names
  // came out right.
  EXPECT_EQ(layouts.broken(), 0);
}

// A re-sort moves rows, while the user's selection belongs to files. The test selects a, c and e,
// sorts by size and expects the same files selected in their new rows.
TEST_F(BrowserModelsTest, AResortKeepsTheSameItemsSelected) {
  const char* names[] = {"a", "b", "c", "d", "e"};
  const int sizes[] = {5000, 100, 3000, 200, 9000};
  for (int i = 0; i < 5; ++i) cloud_.putFile(QString("/Documents/") + names[i], QByteArray(sizes[i], 'x'));
  const FileItem::Ptr documents = FileItem::make("/Documents", "Documents", true, nullptr);
  ASSERT_TRUE(cloud_.list(documents));
  FileListModel model;
  const auto tester = checked(model);
  model.setParentFileItem(documents);
  QItemSelectionModel selection(&model);
  for (int row : {0, 2, 4})
    selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Remembers the items and not the row numbers, which mean other files after the sort.
  QSet<FileItem::Ptr> selected{model.fileItem(0), model.fileItem(2), model.fileItem(4)};

  // The sizes 100, 200, 3000, 5000 and 9000 belong to b, d, c, a and e, so the selection moves
  // from rows 0, 2 and 4 to rows 2, 3 and 4.
  model.resort(selection, SortKey::Size, Qt::AscendingOrder);
  QStringList order;
  for (int row = 0; row < model.rowCount(); ++row) order.append(model.fileItem(row)->name());
  EXPECT_EQ(order, (QStringList{"b", "d", "c", "a", "e"}));
  QSet<FileItem::Ptr> after;
  for (const QModelIndex& index : selection.selectedRows()) after.insert(model.fileItem(index.row()));
  EXPECT_EQ(after, selected);
  // The set above would hide a row selected twice, so the number of rows is checked as well.
  EXPECT_EQ(selection.selectedRows().size(), 3);
  // The marks on the items must agree with the selection in both directions: set on the three
  // selected files and clear on the other two.
  for (int row = 0; row < model.rowCount(); ++row)
    EXPECT_EQ(model.fileItem(row)->selectionMark(), selected.contains(model.fileItem(row)));

  // Marks are set afresh from the selection of the moment, a single selected cell included.
  selection.clearSelection();
  // Selects one cell without the Rows flag. selectedRows() counts only rows selected in full, so
  // it would find nothing before the re-sort, yet afterwards the whole row is expected.
  selection.select(model.index(0, FileListModel::Kind), QItemSelectionModel::Select);
  // After the sort by size this is b. Sorting by name moves it to row 1, behind a, and a, c and e
  // must not come back from their earlier marks.
  const FileItem::Ptr only = model.fileItem(0);
  model.resort(selection, SortKey::Name, Qt::AscendingOrder);
  ASSERT_EQ(selection.selectedRows().size(), 1);
  EXPECT_EQ(model.fileItem(selection.selectedRows().first().row()), only);
}

}  // namespace
}  // namespace kc
