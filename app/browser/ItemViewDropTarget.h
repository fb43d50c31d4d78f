// Makes an item view of a cloud file window a drop destination whose every decision is the
// window's: an event filter on the view's viewport that answers the drag events with the
// window's handlers. A drag whose data has none of the view's types is ignored at once; any other
// is taken on entering wherever it enters, so that the view hears where it moves next, and each
// place it moves over gets the operation the validation answers (refused: none). The operation
// shown is the validation's when the source offers it, else the one the source proposes. The
// drop answers the operation its handler reports, none when refused.
//
// The place under the pointer: the item there, and whether the pointer is on it or at its edge
// toward the next item (the outer fifth of its extent along the flow, 2 to 12 pixels), which
// counts as between the items.
//
// While a drag that the view takes moves over an item that a drop there would land in (a folder,
// as the window's handler says), the view shows the drop indicator over that item (its whole row
// in a vertical view): a child of the viewport named "dropIndicator". It hides when the pointer
// moves elsewhere, leaves or drops. Near the viewport's edge (the view's auto-scroll margin) a
// drag scrolls the view one step toward that edge at once and goes on scrolling while it rests
// there, as Qt's item views do for their own drops.
//
// Thread safety: main thread only.
#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QDragMoveEvent;
class QMimeData;
class QTimer;
class QWidget;

namespace kc {

class ItemViewDropTarget : public QObject {
 public:
  struct Place {
    QModelIndex index;  // invalid: no item there
    bool ontoItem = false;
  };
  struct Handlers {
    // `source` is the drag's source object (null from outside the application); `entering` is
    // true for the first place of a drag coming over the view.
    std::function<Qt::DropAction(const QMimeData& data, const QObject* source, const Place& place,
                                 bool entering)>
        validate;
    std::function<Qt::DropAction(const QMimeData& data, const QObject* source, const Place& place)> drop;
    // True when a drop taken at the place lands in the item there; none: never.
    std::function<bool(const Place& place)> landsInItem;
  };

  // Installs the filter on the view's viewport, owned by the view, and lets the viewport take drops
  // (the view itself keeps refusing them, so that its own drop handling never runs).
  static void install(QAbstractItemView& view, QStringList formats, Qt::Orientation flow, Handlers handlers);
  static Place placeAt(const QAbstractItemView& view, const QPoint& viewportPosition, Qt::Orientation flow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ItemViewDropTarget(QAbstractItemView& view, QStringList formats, Qt::Orientation flow, Handlers handlers);
  bool takesData(const QMimeData* data) const;
  void answerDragMove(QDragMoveEvent& event, bool entering);
  void showIndicator(const QModelIndex& index);
  void endDrag();
  // One step toward the edge the position is near; false when it is near none (or the view
  // cannot scroll that way).
  bool autoScrollStep();

  QAbstractItemView& view_;
  const QStringList formats_;
  const Qt::Orientation flow_;
  const Handlers handlers_;
  QWidget* indicator_;
  QTimer* autoScroll_;
  QPoint dragPosition_;
};

}  // namespace kc
