// The cell of the icon view: the item's picture in a 64 x 64 square at the top (its thumbnail
// once loaded, scaled to fit; its icon otherwise) with the sync badge over it, and the name
// centred below. The cell asks the window for the row's item (the item request, which also
// starts its thumbnail) each time it draws, so only the items the view shows are fetched.
//
// Geometry of a cell (rectangles in the view's coordinates):
//   image  centred in width, kImageTop from the top, 64 x 64
//   title  from the image's bottom plus kTitleGap to the cell's bottom, full width: where the name
//          is drawn and where a slow click starts the rename
// The name editor lies over the title, 9 beyond the cell on the left and 11 on the right.
//
// Editing is the list's (ImageAndTextCell): the name without its extension selected, Return
// refused while the text is empty, an accepted changed text handed to the name-edited handler.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include "FileItem.h"
#include "ImageAndTextCell.h"

namespace kc {

class ImageBrowserCell : public ImageAndTextCell {
 public:
  static constexpr int kImageSize = 64;
  static constexpr int kImageTop = 4;
  static constexpr int kTitleGap = 4;
  static constexpr int kTitleHeight = 22;
  static constexpr int kCellWidth = 104;
  static constexpr int kCellHeight = kImageTop + kImageSize + kTitleGap + kTitleHeight;

  using ItemAt = std::function<FileItem::Ptr(int row)>;

  explicit ImageBrowserCell(ItemAt itemAt, QObject* parent = nullptr);

  static QRect imageRect(const QRect& cell);
  static QRect titleRect(const QRect& cell);
  // The badge over the picture of an item in a sync state (FileSyncState); "" for none.
  static QString badgeName(int syncState);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 private:
  ItemAt itemAt_;
};

}  // namespace kc
