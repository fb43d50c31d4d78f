/*
 * Paints a tile of fixed size, taking the picture and badge from an item looked up by row and the
 * name from the model. The lookup runs once per paint and may give null, which leaves only the
 * panel and the name. Decoded thumbnails go through the application-wide QPixmapCache, so a
 * repaint need not decode them again while the entry lasts. Text colour and editing come from
 * ImageAndTextCell; only the editor's place differs.
 */
#include "ImageBrowserCell.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include "FileSyncState.h"
#include "SvgIcon.h"

namespace kc {
namespace {

// The decoded thumbnail, kept in the pixmap cache under the item's path and the bytes' hash.
QPixmap thumbnailPixmap(const FileItem& item) {
  // With the hash in the key, changed bytes under the same path look up a new entry instead of
  // finding the old picture.
  const QString key = QStringLiteral("kc-thumbnail:%1:%2").arg(item.path()).arg(qHash(item.thumbnail()));
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  // Bytes that fail to decode are not cached; the null pixmap returned makes paint() fall back to
  // the item's icon.
  if (pixmap.loadFromData(item.thumbnail())) QPixmapCache::insert(key, pixmap);
  return pixmap;
}

}  // namespace

ImageBrowserCell::ImageBrowserCell(ItemAt itemAt, QObject* parent)
    : ImageAndTextCell(parent), itemAt_(std::move(itemAt)) {}

QRect ImageBrowserCell::imageRect(const QRect& cell) {
  return {cell.x() + (cell.width() - kImageSize) / 2, cell.y() + kImageTop, kImageSize, kImageSize};
}

QRect ImageBrowserCell::titleRect(const QRect& cell) {
  const int top = cell.y() + kImageTop + kImageSize + kTitleGap;
  // The title takes what is left below the picture: in a cell 94 high, 94 - (4 + 64 + 4) = 22.
  return {cell.x(), top, cell.width(), cell.y() + cell.height() - top};
}

QString ImageBrowserCell::badgeName(int syncState) {
  switch (syncState) {
    case FileSyncState::kInStep:
      return QStringLiteral("icon_33_128");
    case FileSyncState::kSyncing:
      return QStringLiteral("icon_32_128");
    default:
      return QString();
  }
}

void ImageBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  const QString title = cell.text;
  const QWidget* widget = cell.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // This primitive draws only the item's panel, so the text and icon need not be cleared from the
  // option first.
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);

  const QRect image = imageRect(option.rect);
  const FileItem::Ptr item = itemAt_ ? itemAt_(index.row()) : nullptr;
  const QPixmap thumbnail = item && !item->thumbnail().isEmpty() ? thumbnailPixmap(*item) : QPixmap();
  if (!thumbnail.isNull()) {
    // Scaling keeps the proportions and also enlarges: 200 x 100 becomes 64 x 32, placed 16 down
    // in the square, and 32 x 32 fills it.
    const QSize fitted = thumbnail.size().scaled(image.size(), Qt::KeepAspectRatio);
    const QRect target(image.x() + (image.width() - fitted.width()) / 2,
                       image.y() + (image.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, thumbnail);
    painter->restore();
  } else if (item) {
    bundleSvgIcon(item->icon()).paint(painter, image);
  }
  if (item)
    if (const QString badge = badgeName(item->syncState()); !badge.isEmpty())
      bundleSvgIcon(badge).paint(painter, image);

  const QRect text = titleRect(option.rect);
  painter->save();
  painter->setFont(cell.font);
  painter->setPen(ImageAndTextCell::textColor(cell));
  // Eliding in the middle keeps the end of a long name, and so its extension, visible.
  painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                    cell.fontMetrics.elidedText(title, Qt::ElideMiddle, text.width() - 4));
  painter->restore();
}

QSize ImageBrowserCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {kCellWidth, kCellHeight};
}

void ImageBrowserCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
  const QRect title = titleRect(option.rect);
  // The height is the editor's own hint, not the title's; a title 104 wide gets an editor 124
  // wide.
  editor->setGeometry(title.x() - 9, title.y(), title.width() + 20, editor->sizeHint().height());
}

}  // namespace kc
