// The name cell on the offscreen platform: its geometry, and a name edit in a real list table
// (the selection it starts with, where the editor sits, the end-of-editing rule, Esc).
#include "ImageAndTextCell.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <functional>

#include "BrowserRoles.h"
#include "CloudFileWinNameEditing.h"
#include "FileTextFieldCell.h"
#include "ListTableView.h"
#include "QtTestPrinters.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

TEST(ImageAndTextCellTest, GeometryOfACellWithAnIcon) {
  const struct {
    QRect bounds;
    QRect image, title, text;
  } cases[] = {
      // A 20-point row: the icon 2 points down, editing from x + 19, text from x + 22.
      {{10, 40, 200, 20}, {13, 42, 16, 16}, {29, 40, 181, 20}, {32, 40, 178, 20}},
      {{0, 0, 100, 21}, {3, 3, 16, 16}, {19, 0, 81, 21}, {22, 0, 78, 21}},  // half a point rounds down
      {{5, 7, 50, 16}, {8, 7, 16, 16}, {24, 7, 31, 16}, {27, 7, 28, 16}},
      // Rows shorter than the icon: it sticks out by the same half above and below.
      {{0, 10, 50, 12}, {3, 8, 16, 16}, {19, 10, 31, 12}, {22, 10, 28, 12}},
      {{0, 10, 50, 13}, {3, 9, 16, 16}, {19, 10, 31, 13}, {22, 10, 28, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bounds.height());
    EXPECT_EQ(ImageAndTextCell::imageRectForBounds(c.bounds), c.image);
    EXPECT_EQ(ImageAndTextCell::titleRectForBounds(c.bounds), c.title);
    EXPECT_EQ(ImageAndTextCell::drawnTextRect(c.bounds), c.text);
  }
}

// Draws one 200 x 20 cell of the model's first item onto white.
QImage drawnCell(const QStandardItemModel& model, const ImageAndTextCell& cell) {
  QImage image(200, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = image.rect();
  option.state = QStyle::State_Enabled;
  option.palette.setColor(QPalette::Text, Qt::black);
  cell.paint(&painter, option, model.index(0, 0));
  return image;
}

TEST(ImageAndTextCellTest, DrawsTheIconAtItsPlaceWithTheBadgeOverItAndTheTextBesideIt) {
  testing::offscreenApplication();
  ImageAndTextCell cell;
  QStandardItemModel model;
  auto* item = new QStandardItem("WWWWWWWW");
  item->setData("icon_27_128", BrowserRoles::IconNameRole);
  model.appendRow(item);
  const QImage plain = drawnCell(model, cell);
  // The folder's front fills the middle of the 16 x 16 square at (3, 2); around it, nothing.
  EXPECT_EQ(plain.pixelColor(3 + 8, 2 + 10), QColor("#76b2ec"));
  for (const QPoint outside : {QPoint(1, 10), QPoint(11, 0), QPoint(11, 19), QPoint(20, 10)}) {
    EXPECT_EQ(plain.pixelColor(outside), QColor(Qt::white)) << outside.x() << "," << outside.y();
  }
  bool textBesideIcon = false, textBeforeIt = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 19; x < 21; ++x) textBeforeIt |= plain.pixelColor(x, y) != QColor(Qt::white);
    for (int x = 22; x < 60; ++x) textBesideIcon |= qGray(plain.pixel(x, y)) < 128;
  }
  EXPECT_TRUE(textBesideIcon);
  EXPECT_FALSE(textBeforeIt) << "the text begins before x + 22";

  // A badge changes the icon's lower left only.
  for (const QString badge : {"icon_32_16", "icon_33_16"}) {
    item->setData(badge, BrowserRoles::OverlayNameRole);
    const QImage badged = drawnCell(model, cell);
    int changedLowerLeft = 0, changedElsewhere = 0;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (badged.pixel(x, y) == plain.pixel(x, y)) continue;
        (x < 3 + 10 && y >= 2 + 6 ? changedLowerLeft : changedElsewhere) += 1;
      }
    }
    EXPECT_GT(changedLowerLeft, 30) << badge.toStdString();
    EXPECT_EQ(changedElsewhere, 0) << badge.toStdString();
  }
}

TEST(FileTextFieldCellTest, SelectsTheNameWithoutItsExtension) {
  const struct {
    QString name, selected;
  } cases[] = {
      {"report.final.pdf", "report.final"},
      {"Photos", "Photos"},
      {"archive.tar.gz", "archive.tar"},
      {".profile", ".profile"},
      {"a.b c", "a"},
      {"", ""},
  };
  testing::offscreenApplication();
  QLineEdit field;
  for (const auto& c : cases) {
    field.setText(c.name);
    field.selectAll();
    FileTextFieldCell::selectWithoutExtension(field);
    EXPECT_EQ(field.selectedText(), c.selected) << c.name.toStdString();
    EXPECT_EQ(field.selectionStart(), c.selected.isEmpty() ? -1 : 0) << c.name.toStdString();
  }
}

class NameEditTest : public ::testing::Test {
 protected:
  NameEditTest() {
    for (const QString name : {"report.final.pdf", "Photos"}) {
      auto* item = new QStandardItem(name);
      item->setData("icon_115_128", BrowserRoles::IconNameRole);
      model_.appendRow(item);
    }
    cell_.setNameEdited([this](const QModelIndex& index, const QString& text) {
      edits_.append(index.data().toString() + " -> " + text);
    });
    view_.setModel(&model_);
    view_.setItemDelegateForColumn(0, &cell_);
    view_.resize(400, 200);
    view_.show();
  }

  // Starts editing the row's name as a double click would, and lets the editor settle.
  QLineEdit* edit(int row) {
    const QModelIndex index = model_.index(row, 0);
    view_.setCurrentIndex(index);
    view_.edit(index);
    QCoreApplication::processEvents();
    return qobject_cast<QLineEdit*>(view_.indexWidget(index));
  }
  bool editing() const { return view_.isEditing(); }

  QApplication& app_ = testing::offscreenApplication();
  QStandardItemModel model_;
  ImageAndTextCell cell_;
  ListTableView view_;
  QStringList edits_;
};

TEST_F(NameEditTest, StartsWithTheNameWithoutItsExtensionSelectedBesideTheIcon) {
  const struct {
    int row;
    QString selected;
  } cases[] = {{0, "report.final"}, {1, "Photos"}};
  for (const auto& c : cases) {
    QLineEdit* editor = edit(c.row);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), c.selected);
    EXPECT_EQ(editor->selectionStart(), 0);
    const QRect cell = view_.visualRect(model_.index(c.row, 0));
    EXPECT_EQ(editor->geometry().x(), cell.x() + 19);
    view_.cancelOperation();
  }
}

TEST_F(NameEditTest, AnEmptiedNameCannotEndTheEditAndEscDropsIt) {
  // The cloud file window's own rule, as its view hands it to the name cell.
  cell_.setTextShouldEndEditing(&CloudFileWinNameEditing::controlTextShouldEndEditing);

  QLineEdit* editor = edit(1);
  ASSERT_NE(editor, nullptr);
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(editing()) << "Return with an empty name ended the edit";
  EXPECT_EQ(edits_, QStringList());

  QTest::keyClicks(editor, "Albums");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(editing());
  EXPECT_EQ(edits_, QStringList{"Photos -> Albums"});
  EXPECT_EQ(model_.index(1, 0).data().toString(), "Photos") << "the model is read-only to its view";

  // Esc reaches the editor, not the view: the cell's editor drops the text; the window's cancel
  // does the same through the view.
  const std::function<void(QLineEdit*)> cancels[] = {
      [](QLineEdit* editor) { QTest::keyClick(editor, Qt::Key_Escape); },
      [this](QLineEdit*) { view_.cancelOperation(); },
  };
  for (const auto& cancel : cancels) {
    editor = edit(0);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "draft");
    cancel(editor);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editing());
    EXPECT_EQ(edits_, QStringList{"Photos -> Albums"});
  }
}

}  // namespace
}  // namespace kc
