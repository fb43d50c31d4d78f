#include "CloudFileWinDropTargets.h"

#include <QApplication>
#include <QMimeData>
#include <QTimer>
#include <variant>

#include "CloudFileWinController.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "DropRules.h"
#include "FileListModel.h"
#include "OnlineGuard.h"
#include "PathListMime.h"

namespace kc {
namespace {

using Window = CloudFileWinDropTargets::Window;
// What an accepted drop onto a file view runs: a move of cloud items or an upload of local files.
using FileDrop = std::variant<DropRequest, UploadRequest>;

bool modalWindowIsUp() { return QApplication::activeModalWidget() != nullptr; }

// Items dragged from the trash travel under their former paths, which may name other items by now:
// no view takes them.
bool showsTrash(const Window& window) {
  const FileItem::Ptr shown = window ? window->parentFileItem() : nullptr;
  return shown && (shown->isTrash() || shown->isTrashSearch());
}

// The dragged cloud items into the target, when their paths read strictly and may go there.
std::optional<DropRequest> cloudItemsDrop(const QMimeData& data, const Window& source,
                                          const FileItem::Ptr& target) {
  if (!target || !data.hasFormat(kPathListMimeType)) return std::nullopt;
  const std::optional<QStringList> paths = decodePathList(data.data(kPathListMimeType));
  const FileItem::Ptr sourceShown = source ? source->parentFileItem() : nullptr;
  if (!paths ||
      !DropRules::pathsMayMoveInto(*paths, target->path(), sourceShown ? sourceShown->path() : QString()))
    return std::nullopt;
  return DropRequest{.destFileItem = target, .source = source, .dropFilePathList = *paths};
}

// Cloud items from one of our windows only: any program can put a path list on a drag.
std::optional<DropRequest> sidebarDrop(const QMimeData& data, const Window& source,
                                       const FileItem::Ptr& entry, bool ontoEntry) {
  if (!source || modalWindowIsUp() || showsTrash(source)) return std::nullopt;
  return cloudItemsDrop(data, source, DropRules::sidebarTarget(entry, ontoEntry));
}

// A drop onto a file view showing `shown`: cloud items from a window, local files from outside.
std::optional<FileDrop> fileViewDrop(const QMimeData& data, const Window& source, const FileItem::Ptr& shown,
                                     const FileItem::Ptr& target) {
  if (modalWindowIsUp() || showsTrash(source) || !DropRules::fileViewsAcceptDropsIn(shown) || !target)
    return std::nullopt;
  // The top of the cloud lists the sidebar's roots: a drop onto one is the sidebar's onto its entry.
  if (shown->isTop()) {
    std::optional<DropRequest> drop = sidebarDrop(data, source, target, true);
    return drop ? std::optional<FileDrop>(std::move(*drop)) : std::nullopt;
  }
  if (source) {
    std::optional<DropRequest> move = cloudItemsDrop(data, source, target);
    return move ? std::optional<FileDrop>(*move) : std::nullopt;
  }
  // Read only for drags from outside: a drag of this application promises its files under the
  // same type and would fetch them.
  const std::optional<QStringList> files = DropRules::droppedLocalFiles(data);
  if (!files) return std::nullopt;
  return UploadRequest{.filePathList = *files, .destFileItem = target};
}

// Cloud items dropped onto the trash go to the cloud trash; onto any other folder they move.
void runCloudItemsDrop(CloudFileWinController& window, const DropRequest& request) {
  if (request.destFileItem->isTrash())
    window.fileCommands().remove(request);
  else
    window.fileCommands().move(request);
}

void runFileDrop(CloudFileWinController& window, const FileDrop& drop) {
  if (const auto* move = std::get_if<DropRequest>(&drop))
    runCloudItemsDrop(window, *move);
  else
    window.transfers().upload(std::get<UploadRequest>(drop));
}

}  // namespace

CloudFileWinDropTargets::CloudFileWinDropTargets(CloudFileWinController& window,
                                                 std::shared_ptr<DelegateState> state)
    : window_(window), state_(std::move(state)), timerOwner_(std::make_unique<QObject>()) {}

CloudFileWinDropTargets::~CloudFileWinDropTargets() = default;

void CloudFileWinDropTargets::deferDropOperation(std::function<void(CloudFileWinController&)> operation) {
  ++pendingDropOperations_;
  QTimer::singleShot(100, timerOwner_.get(), [this, operation = std::move(operation)] {
    --pendingDropOperations_;
    // The operation may run what closes the window (an upload's modal loop).
    const Window keepAlive = window_.weak_from_this().lock();
    operation(window_);
  });
}

Qt::DropAction CloudFileWinDropTargets::outlineViewValidateDrop(const QMimeData& data, const Window& source,
                                                                const FileItem::Ptr& entry, bool ontoEntry) {
  return sidebarDrop(data, source, entry, ontoEntry) ? Qt::MoveAction : Qt::IgnoreAction;
}

bool CloudFileWinDropTargets::outlineViewAcceptDrop(const QMimeData& data, const Window& source,
                                                    const FileItem::Ptr& entry, bool ontoEntry) {
  const std::optional<DropRequest> drop = sidebarDrop(data, source, entry, ontoEntry);
  if (!drop) return false;
  deferDropOperation(
      [request = *drop](CloudFileWinController& window) { runCloudItemsDrop(window, request); });
  return true;
}

Qt::DropAction CloudFileWinDropTargets::tableViewValidateDrop(const QMimeData& data, const Window& source,
                                                              int row, bool entering) {
  if (!state_->onlineFlag) {
    // Told after the drag event has been answered, once per drag over the view.
    if (entering) Dispatch::mainAsync([state = state_] { kc::onlineGuard(*state); });
    return Qt::IgnoreAction;
  }
  if (!fileViewDrop(
          data, source, window_.parentFileItem(),
          DropRules::listViewTarget(window_.parentFileItem(), window_.fileListModel().fileItem(row))))
    return Qt::IgnoreAction;
  return source ? Qt::MoveAction : Qt::CopyAction;
}

bool CloudFileWinDropTargets::tableViewAcceptDrop(const QMimeData& data, const Window& source, int row) {
  if (!state_->onlineFlag) return false;
  std::optional<FileDrop> drop = fileViewDrop(
      data, source, window_.parentFileItem(),
      DropRules::listViewTarget(window_.parentFileItem(), window_.fileListModel().fileItem(row)));
  if (!drop) return false;
  deferDropOperation(
      [request = std::move(*drop)](CloudFileWinController& window) { runFileDrop(window, request); });
  return true;
}

Qt::DropAction CloudFileWinDropTargets::draggingUpdated(const QMimeData& data, const Window& source,
                                                        int index, bool ontoItem) {
  const FileItem::Ptr target =
      DropRules::iconViewTarget(window_.parentFileItem(), window_.fileListModel().fileItem(index), ontoItem);
  // Move for local files too, on purpose: their drop then tells the source a copy, not a move.
  return fileViewDrop(data, source, window_.parentFileItem(), target) ? Qt::MoveAction : Qt::IgnoreAction;
}

bool CloudFileWinDropTargets::performDragOperation(const QMimeData& data, const Window& source, int index,
                                                   bool ontoItem) {
  const FileItem::Ptr target =
      DropRules::iconViewTarget(window_.parentFileItem(), window_.fileListModel().fileItem(index), ontoItem);
  std::optional<FileDrop> drop = fileViewDrop(data, source, window_.parentFileItem(), target);
  if (!drop) return false;
  deferDropOperation(
      [request = std::move(*drop)](CloudFileWinController& window) { runFileDrop(window, request); });
  return true;
}

void CloudFileWinDropTargets::concludeDragOperation() { window_.iconView().imagebrowserViewReloadData(); }

}  // namespace kc
