// Rename: starting the edit, and handing the name to the file commands when the list view's cell
// or the icon view's field ends it.
#include "CloudFileWinController.h"
#include "FileListModel.h"

namespace kc {

void CloudFileWinController::requestNameEdit(int row) {
  display_.nameEditRow = row;
  ++display_.nameEditRequestCount;
  notifyView();
}

void CloudFileWinController::renameMenuAction() {
  // Names are not edited in the trash nor in search results (the menu rules disable the command).
  if (!display_.nameColumnEditable) return;
  if (!onlineGuard()) return;
  const QList<FileItem::Ptr> selected = selectedFileItems();
  if (selected.isEmpty()) return;
  if (isIconView_) {
    // The icon view places the field over the item's icon.
    iconViewNameTextField_ = {.text = selected.first()->name(), .shown = true, .enabled = true};
    iconViewNameItem_ = selected.first();
    notifyView();
    return;
  }
  requestNameEdit(fileListModel_->rowOf(selected.first()));
}

void CloudFileWinController::tableViewSetObjectValue(const QString& name, int row) {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  const FileItem::Ptr item = fileListModel_->fileItem(row);
  // An unchanged name would only meet itself at the destination.
  if (!item || name == item->name()) return;
  fileCommands_->rename(item, name);
}

void CloudFileWinController::setIconViewNameText(const QString& text) { iconViewNameTextField_.text = text; }

void CloudFileWinController::iconViewNameTextFieldAction() {
  // A field that ended already (hidden by the reset) may still report its end.
  if (!iconViewNameTextField_.shown) return;
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  const QList<FileItem::Ptr> selected = selectedFileItems();
  const QString name = iconViewNameTextField_.text;
  if (!selected.isEmpty() && name != selected.first()->name()) fileCommands_->rename(selected.first(), name);
  resetIconViewNameTextField();
}

void CloudFileWinController::resetIconViewNameTextField() {
  iconViewNameTextField_ = {};
  iconViewNameItem_.reset();
  notifyView();
}

void CloudFileWinController::endNameEditing() {
  requestNameEdit(-1);
  iconViewNameTextFieldCancel();
}

}  // namespace kc
