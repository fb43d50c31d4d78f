// The cell of the list view's name column and of the sidebar: the item's icon (16 x 16, 3 points
// from the cell's left edge, centred in height) with its badge drawn over it, and the name beside
// it. The icon and the badge are image names that the model gives under BrowserRoles::IconNameRole
// and BrowserRoles::OverlayNameRole; an item without an icon name is drawn as a plain text cell.
//
// Geometry, for a cell with an icon (rectangles in the view's coordinates, x growing rightwards):
//   icon   x + 3, y + ceil((height - 16) / 2), 16 x 16
//   title  from x + 19 to the right edge, full height: where the name editor is placed
//   text   from x + 22 (the icon's right edge plus 3) to the right edge: where the name is drawn
// The cell's natural width grows by 19 with an icon and by 3 without one.
//
// Editing: the editor is a QLineEdit over the title rectangle that starts with the name without
// its extension selected (FileTextFieldCell). An end-of-editing rule, when set, keeps the editor
// open on Return while the rule refuses the text; losing the focus with a refused text drops the
// edit. The models are read-only to their views, so an accepted edit goes to the name-edited
// handler instead of the model.
//
// Thread safety: main thread only.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace kc {

class ImageAndTextCell : public QStyledItemDelegate {
 public:
  static constexpr int kIconSize = 16;
  static constexpr int kIconInset = 3;
  static constexpr int kTitleInset = kIconSize + kIconInset;

  explicit ImageAndTextCell(QObject* parent = nullptr);

  static QRect imageRectForBounds(const QRect& bounds);
  static QRect titleRectForBounds(const QRect& bounds);
  static QRect drawnTextRect(const QRect& bounds);
  // The colour a cell's name is drawn in: the palette's text colour for the cell's state, the
  // highlighted one when the cell is selected.
  static QColor textColor(const QStyleOptionViewItem& cell);

  // Whether an edit may end with this text (e.g. not with an empty name); none: any text.
  void setTextShouldEndEditing(std::function<bool(const QString& text)> rule);
  // Called with the item and the new text when an edit ends accepted with a changed text.
  void setNameEdited(std::function<void(const QModelIndex& index, const QString& text)> edited);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 private:
  std::function<bool(const QString&)> textShouldEndEditing_;
  std::function<void(const QModelIndex&, const QString&)> nameEdited_;
};

}  // namespace kc
