/*
 * Draws and edits a name with a picture to its left inside an item view's cell. Painting has the
 * style draw the background first, then puts the icon, the badge and the shortened text on top,
 * placed by the static rectangle functions. Editing runs from createEditor(), which attaches the
 * end-of-editing rule, through updateEditorGeometry() to setModelData(), which hands an accepted
 * change to a callback and leaves the model alone. Both callbacks may be unset. An index without
 * an icon name takes the base delegate's painting and editor placement.
 */
#include "ImageAndTextCell.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QValidator>

#include "BrowserRoles.h"
#include "FileTextFieldCell.h"
#include "SvgIcon.h"

namespace kc {

namespace {

// Accepts the text only as the end-of-editing rule allows, so that the line edit refuses Return
// (and the view does not commit on losing the focus) while the rule says no.
class EndEditingValidator : public QValidator {
 public:
  EndEditingValidator(std::function<bool(const QString&)> rule, QObject* parent)
      : QValidator(parent), rule_(std::move(rule)) {}

  // Intermediate lets the user type on through a refused text, such as an emptied name; Invalid
  // would make the line edit reject the keystroke itself.
  State validate(QString& input, int&) const override { return rule_(input) ? Acceptable : Intermediate; }

 private:
  std::function<bool(const QString&)> rule_;
};

QString imageName(const QModelIndex& index, int role) { return index.data(role).toString(); }

}  // namespace

ImageAndTextCell::ImageAndTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRect ImageAndTextCell::imageRectForBounds(const QRect& bounds) {
  const int spare = bounds.height() - kIconSize;             // negative in a row shorter than the icon
  // Division truncates towards zero, so only a positive odd spare needs the extra 1: height 21
  // gives 5 / 2 + 1 = 3, while height 13 gives -3 / 2 = -1, already the ceiling.
  const int top = bounds.y() + spare / 2 + (spare % 2 > 0);  // the ceiling of the half
  return {bounds.x() + kIconInset, top, kIconSize, kIconSize};
}

QRect ImageAndTextCell::titleRectForBounds(const QRect& bounds) {
  return bounds.adjusted(kTitleInset, 0, 0, 0);
}

QColor ImageAndTextCell::textColor(const QStyleOptionViewItem& cell) {
  const bool selected = cell.state & QStyle::State_Selected;
  // Disabled is tested first, so a disabled cell keeps its disabled colours even in an active
  // window.
  const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (cell.state & QStyle::State_Active) ? QPalette::Active
                                                                           : QPalette::Inactive;
  return cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
}

QRect ImageAndTextCell::drawnTextRect(const QRect& bounds) {
  const QRect image = imageRectForBounds(bounds);
  const int left = image.x() + image.width() + kIconInset;
  // The width is taken from x + width, as QRect::right() is one less: a cell at x 10, 200 wide,
  // gives left 32 and width 178.
  return {left, bounds.y(), bounds.x() + bounds.width() - left, bounds.height()};
}

void ImageAndTextCell::setTextShouldEndEditing(std::function<bool(const QString&)> rule) {
  textShouldEndEditing_ = std::move(rule);
}

void ImageAndTextCell::setNameEdited(std::function<void(const QModelIndex&, const QString&)> edited) {
  nameEdited_ = std::move(edited);
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QString icon = imageName(index, BrowserRoles::IconNameRole);
  if (icon.isEmpty()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  // The text is kept before the option is stripped; left in, the style would draw it too, under
  // the text drawn below.
  const QString text = cell.text;
  cell.text.clear();
  cell.icon = QIcon();
  cell.features &= ~QStyleOptionViewItem::HasDecoration;
  const QWidget* widget = cell.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The row's background, selection and focus, without text or icon.
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

  const QRect image = imageRectForBounds(option.rect);
  bundleSvgIcon(icon).paint(painter, image);
  if (const QString overlay = imageName(index, BrowserRoles::OverlayNameRole); !overlay.isEmpty()) {
    bundleSvgIcon(overlay).paint(painter, image);
  }

  const QRect textRect = drawnTextRect(option.rect);
  // The view goes on to draw other cells with this painter, so the font and pen must not leak out.
  painter->save();
  painter->setFont(cell.font);
  painter->setPen(textColor(cell));
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    cell.fontMetrics.elidedText(text, cell.textElideMode, textRect.width()));
  painter->restore();
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  cell.icon = QIcon();
  cell.features &= ~QStyleOptionViewItem::HasDecoration;
  const QWidget* widget = cell.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The style measures the text alone here, since the icon was removed above; the icon's share is
  // added by hand. A measured width of 80 becomes 99 with an icon and 83 without.
  QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), widget);
  const bool hasImage = !imageName(index, BrowserRoles::IconNameRole).isEmpty();
  size.rwidth() += hasImage ? kTitleInset : kIconInset;
  return size;
}

QWidget* ImageAndTextCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  auto* lineEdit = qobject_cast<QLineEdit*>(editor);
  if (!lineEdit) return editor;
  // The validator belongs to the line edit and goes with it. It holds its own copy of the rule, so
  // a rule set later reaches only editors created after that.
  if (textShouldEndEditing_) lineEdit->setValidator(new EndEditingValidator(textShouldEndEditing_, lineEdit));
  // The view selects the whole text once it has put the name in; the name without its extension is
  // selected after that, unless typing has already begun.
  QMetaObject::invokeMethod(
      lineEdit,
      [lineEdit] {
        // A full selection means nothing has been typed yet, as a keystroke would have replaced
        // it. The line edit is the call's context object, so the queued call is dropped if the
        // editor is destroyed first.
        if (lineEdit->selectedText() == lineEdit->text())
          FileTextFieldCell::selectWithoutExtension(*lineEdit);
      },
      Qt::QueuedConnection);
  return editor;
}

void ImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  if (imageName(index, BrowserRoles::IconNameRole).isEmpty()) {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    return;
  }
  editor->setGeometry(titleRectForBounds(option.rect));
}

void ImageAndTextCell::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  const auto* lineEdit = qobject_cast<const QLineEdit*>(editor);
  if (!lineEdit) return;
  const QString text = lineEdit->text();
  // A commit can come without Return, as when a view ends the edit itself, and then the validator
  // is not consulted; the rule is therefore asked again, and a refused text goes no further.
  if (textShouldEndEditing_ && !textShouldEndEditing_(text)) return;
  if (nameEdited_ && text != index.data(Qt::DisplayRole).toString()) nameEdited_(index, text);
}

}  // namespace kc
