// The list table's right click on the offscreen platform: which rows it leaves selected, and the
// menu it shows.
#include "ListTableView.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QStandardItemModel>

#include "QtTestPrinters.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

// Four rows of two columns in a shown view, with a chooser that counts its calls. Selection is by
// whole rows and extended, so a test can start from several selected rows.
class ListTableViewTest : public ::testing::Test {
 protected:
  ListTableViewTest() {
    for (const QString name : {"a", "b", "c", "d"})
      model_.appendRow({new QStandardItem(name), new QStandardItem("1 KB")});
    view_.setModel(&model_);
    view_.setSelectionBehavior(QAbstractItemView::SelectRows);
    view_.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_.setMenuChooser([this] {
      ++menusChosen_;
      return &menu_;
    });
    view_.resize(300, 400);
    // Shown and sized so that the rows have real positions for visualRect() and rowAt().
    view_.show();
  }

  // Clears first, so that each table case starts from exactly the rows it names.
  void select(const QList<int>& rows) {
    view_.clearSelection();
    for (const int row : rows) {
      view_.selectionModel()->select(model_.index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  QList<int> selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : view_.selectionModel()->selectedRows()) rows.append(index.row());
    // The selection model promises no order, so the rows are sorted before they are compared with
    // an ascending list.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // A point in the second column: a click there must select the whole row, not just the cell under
  // the mouse.
  QPoint pointOnRow(int row) const { return view_.visualRect(model_.index(row, 1)).center(); }

  // Declared first because members are built in this order, and the view and menu need the
  // application to exist. The model comes before the view for the same reason and so outlives it.
  QApplication& app_ = testing::offscreenApplication();
  QStandardItemModel model_;
  ListTableView view_;
  QMenu menu_;
  int menusChosen_ = 0;
};

TEST_F(ListTableViewTest, RightClickSelectsAsAFileManagerDoes) {
  const struct {
    const char* what;
    QList<int> selected;
    int clickedRow;  // -1: below the rows
    QList<int> after;
  } cases[] = {
      {"a selected row of several", {0, 2, 3}, 2, {0, 2, 3}},
      {"a row outside the selection", {0, 2, 3}, 1, {1}},
      {"a row with nothing selected", {}, 3, {3}},
      {"below the rows", {0, 2}, -1, {0, 2}},
      {"below the rows, nothing selected", {}, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    select(c.selected);
    // For -1 the point lies 5 pixels above the bottom of the viewport, which the four rows must
    // not reach in a view 400 high.
    const QPoint point =
        c.clickedRow >= 0 ? pointOnRow(c.clickedRow) : QPoint(10, view_.viewport()->height() - 5);
    // The chooser's menu comes back in every case, below the rows too; only the selection differs.
    EXPECT_EQ(view_.menuForEvent(point), &menu_);
    EXPECT_EQ(selectedRows(), c.after);
  }
}

TEST_F(ListTableViewTest, AContextMenuEventShowsTheChosenMenu) {
  select({0, 1});
  // Row 3 lies outside the selected rows 0 and 1, so the event has to replace the selection as
  // well as open the menu.
  QContextMenuEvent event(QContextMenuEvent::Mouse, pointOnRow(3),
                          view_.viewport()->mapToGlobal(pointOnRow(3)));
  // Sent to the viewport, as real mouse events are; the scroll area passes it on to the view's
  // contextMenuEvent().
  QCoreApplication::sendEvent(view_.viewport(), &event);
  EXPECT_EQ(menusChosen_, 1);
  EXPECT_TRUE(menu_.isVisible());
  EXPECT_EQ(selectedRows(), QList<int>{3});
  menu_.hide();

  // With an empty chooser menuForEvent() returns null, so the same event must open nothing.
  view_.setMenuChooser({});
  QCoreApplication::sendEvent(view_.viewport(), &event);
  EXPECT_FALSE(menu_.isVisible());
}

TEST(ListTableViewMenuTest, TheTrashAndASearchInItGetTheTrashedItemsMenu) {
  // Menus are widgets, so the application must exist before the two below; this test has no
  // fixture to create it.
  testing::offscreenApplication();
  QMenu fileMenu, trashedMenu;
  const FileItem::Ptr documents = FileItem::make("/Documents", "Documents", true, nullptr);
  const FileItem::Ptr trash = FileItem::make("/Trash", "Trash", true, nullptr);
  // A folder inside the trash counts as trash by its parent, and a search by the place it
  // searches. Menus are compared by address.
  const struct {
    const char* what;
    FileItem::Ptr shown;
    QMenu* menu;
  } cases[] = {
      {"nothing shown", nullptr, &fileMenu},
      {"a folder", documents, &fileMenu},
      {"a search in a folder", FileItem::makeSearch("Search:/Documents", "Documents", "abc", nullptr),
       &fileMenu},
      {"the trash", trash, &trashedMenu},
      {"a folder in the trash", FileItem::make("/Trash/old", "old", true, trash), &trashedMenu},
      {"a search in the trash", FileItem::makeSearch("Search:/Trash", "Trash", "abc", nullptr), &trashedMenu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListTableView::contextMenuFor(c.shown, &fileMenu, &trashedMenu), c.menu) << c.what;
  }
}

}  // namespace
}  // namespace kc
