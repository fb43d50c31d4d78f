/*
 * Turns the raw drag events of an item view's viewport into calls of the window's handlers. Enter
 * and move events share one path: remember the position, scroll if it is near an edge, work out
 * the place, ask for the operation, then set the highlight and the event's answer. A timer repeats
 * the scrolling from the remembered position while the pointer rests. Leaving, dropping or
 * bringing unsuitable data clears both highlight and timer. The drop works out its place afresh
 * and reports what its handler did.
 */
#include "ItemViewDropTarget.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace kc {
namespace {

// The highlight over the item a drop would land in, drawn above the item's cells.
class DropIndicator : public QWidget {
 public:
  // Lies over the items, so it is transparent to the mouse and lookups of the widget under the
  // pointer pass through to the viewport. It is hidden explicitly because a child otherwise
  // appears along with its parent.
  explicit DropIndicator(QWidget* viewport) : QWidget(viewport) {
    setObjectName(QStringLiteral("dropIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlpha(60);
    painter.setBrush(fill);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The 2-pixel pen is centred on the outline, so an inset of 1 keeps the whole stroke inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
  }
};

// Qt's item views scroll their own drags every 50 ms.
constexpr int kAutoScrollInterval = 50;

}  // namespace

ItemViewDropTarget::ItemViewDropTarget(QAbstractItemView& view, QStringList formats, Qt::Orientation flow,
                                       Handlers handlers)
    : QObject(&view),
      view_(view),
      formats_(std::move(formats)),
      flow_(flow),
      handlers_(std::move(handlers)),
      indicator_(new DropIndicator(view.viewport())),
      autoScroll_(new QTimer(this)) {
  autoScroll_->setInterval(kAutoScrollInterval);
  connect(autoScroll_, &QTimer::timeout, this, [this] {
    // The item under the pointer changed: the next move shows where the drop lands now.
    indicator_->hide();
    // The timer repeats until a step moves nothing, which happens when the scroll bar has reached
    // its end or the position is away from the edges.
    if (!autoScrollStep()) autoScroll_->stop();
  });
}

void ItemViewDropTarget::install(QAbstractItemView& view, QStringList formats, Qt::Orientation flow,
                                 Handlers handlers) {
  // No pointer is kept: the filter is a child of the view and is deleted with it.
  auto* target = new ItemViewDropTarget(view, std::move(formats), flow, std::move(handlers));
  view.viewport()->setAcceptDrops(true);
  view.viewport()->installEventFilter(target);
}

ItemViewDropTarget::Place ItemViewDropTarget::placeAt(const QAbstractItemView& view,
                                                      const QPoint& viewportPosition, Qt::Orientation flow) {
  const QModelIndex index = view.indexAt(viewportPosition);
  if (!index.isValid()) return {};
  const QRect rect = view.visualRect(index);
  const bool vertical = flow == Qt::Vertical;
  const int extent = vertical ? rect.height() : rect.width();
  // For an item 22 pixels high with its top at 100, the margin is 4 and QRect's bottom is 121, so
  // y from 104 to 117 is on the item. Heights of 8 and 120 give 1 and 21, clamped to 2 and 12.
  const int margin = std::clamp(int(extent / 5.5), 2, 12);
  const int from = vertical ? viewportPosition.y() - rect.top() : viewportPosition.x() - rect.left();
  const int to = vertical ? rect.bottom() - viewportPosition.y() : rect.right() - viewportPosition.x();
  return {index, from >= margin && to >= margin};
}

bool ItemViewDropTarget::takesData(const QMimeData* data) const {
  return data && std::any_of(formats_.cbegin(), formats_.cend(),
                             [data](const QString& format) { return data->hasFormat(format); });
}

void ItemViewDropTarget::answerDragMove(QDragMoveEvent& event, bool entering) {
  dragPosition_ = event.position().toPoint();
  // Scrolling comes before placeAt(), so that the place is the item under the pointer after the
  // step. Each further move near the edge restarts the timer, so its tick comes one interval after
  // the last move.
  if (view_.hasAutoScroll() && autoScrollStep())
    autoScroll_->start();
  else
    autoScroll_->stop();
  const Place place = placeAt(view_, dragPosition_, flow_);
  const Qt::DropAction action = handlers_.validate(*event.mimeData(), event.source(), place, entering);
  if (action == Qt::IgnoreAction) {
    showIndicator({});
    event.setDropAction(Qt::IgnoreAction);
    event.setAccepted(entering);
    return;
  }
  // The handler is optional, and calling an empty std::function throws, so it is tested first.
  showIndicator(handlers_.landsInItem && handlers_.landsInItem(place) ? place.index : QModelIndex());
  event.setDropAction(event.possibleActions().testFlag(action) ? action : event.proposedAction());
  event.accept();
}

void ItemViewDropTarget::showIndicator(const QModelIndex& index) {
  if (!index.isValid()) {
    indicator_->hide();
    return;
  }
  QRect rect = view_.visualRect(index);
  // An index's rectangle covers a single column, so a vertical view takes just its top and height
  // and spans the viewport's width.
  if (flow_ == Qt::Vertical) rect = QRect(0, rect.top(), view_.viewport()->width(), rect.height());
  indicator_->setGeometry(rect);
  indicator_->show();
  indicator_->raise();
}

// The timer must stop too: the last position stays near the edge, so the view would otherwise
// scroll on after the drag has gone.
void ItemViewDropTarget::endDrag() {
  indicator_->hide();
  autoScroll_->stop();
}

bool ItemViewDropTarget::autoScrollStep() {
  const QRect area = view_.viewport()->rect();
  const int margin = view_.autoScrollMargin();
  // The scroll bar clamps the new value to its range, so an unchanged value means its end was
  // reached: at a maximum of 300, a step of 20 down leaves 300 and answers false.
  const auto step = [](QScrollBar* bar, int direction) {
    const int before = bar->value();
    bar->setValue(before + direction * bar->singleStep());
    return bar->value() != before;
  };
  bool scrolled = false;
  if (dragPosition_.y() < area.top() + margin)
    scrolled = step(view_.verticalScrollBar(), -1);
  else if (dragPosition_.y() > area.bottom() - margin)
    scrolled = step(view_.verticalScrollBar(), 1);
  // The step stands before the "||" so that it runs even when the vertical one has already
  // scrolled; near a corner the view moves both ways.
  if (dragPosition_.x() < area.left() + margin)
    scrolled = step(view_.horizontalScrollBar(), -1) || scrolled;
  else if (dragPosition_.x() > area.right() - margin)
    scrolled = step(view_.horizontalScrollBar(), 1) || scrolled;
  return scrolled;
}

// Returning true ends the event here, so the item view's own drag handling does not see it; events
// of other types pass on.
bool ItemViewDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_.viewport()) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent is a QDragMoveEvent.
      auto& move = static_cast<QDragMoveEvent&>(*event);
      if (takesData(move.mimeData())) {
        answerDragMove(move, event->type() == QEvent::DragEnter);
      } else {
        endDrag();
        move.ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      endDrag();
      return true;
    case QEvent::Drop: {
      // Clears the highlight and the timer before the handler runs, so neither stays active while
      // it works.
      endDrag();
      auto& drop = static_cast<QDropEvent&>(*event);
      const Qt::DropAction action = takesData(drop.mimeData())
                                        ? handlers_.drop(*drop.mimeData(), drop.source(),
                                                         placeAt(view_, drop.position().toPoint(), flow_))
                                        : Qt::IgnoreAction;
      drop.setDropAction(action);
      drop.setAccepted(action != Qt::IgnoreAction);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kc
