#include "ItemViewDropTarget.h"

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>
#include <algorithm>

namespace kc {

ItemViewDropTarget::ItemViewDropTarget(QAbstractItemView& view, QStringList formats, Qt::Orientation flow,
                                       Handlers handlers)
    : QObject(&view),
      view_(view),
      formats_(std::move(formats)),
      flow_(flow),
      handlers_(std::move(handlers)) {}

void ItemViewDropTarget::install(QAbstractItemView& view, QStringList formats, Qt::Orientation flow,
                                 Handlers handlers) {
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
  const Place place = placeAt(view_, event.position().toPoint(), flow_);
  const Qt::DropAction action = handlers_.validate(*event.mimeData(), event.source(), place, entering);
  if (action == Qt::IgnoreAction) {
    event.setDropAction(Qt::IgnoreAction);
    event.setAccepted(entering);
    return;
  }
  event.setDropAction(event.possibleActions().testFlag(action) ? action : event.proposedAction());
  event.accept();
}

bool ItemViewDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_.viewport()) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent is a QDragMoveEvent.
      auto& move = static_cast<QDragMoveEvent&>(*event);
      if (takesData(move.mimeData()))
        answerDragMove(move, event->type() == QEvent::DragEnter);
      else
        move.ignore();
      return true;
    }
    case QEvent::DragLeave:
      return true;
    case QEvent::Drop: {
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
