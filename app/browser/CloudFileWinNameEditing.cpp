#include "CloudFileWinNameEditing.h"

#include "DelegateState.h"
#include "FileListModel.h"
#include "OnlineGuard.h"

namespace kc {

CloudFileWinNameEditing::CloudFileWinNameEditing(std::shared_ptr<DelegateState> state,
                                                 const FileListModel& fileListModel, Window window)
    : state_(std::move(state)), fileListModel_(fileListModel), window_(std::move(window)) {}

bool CloudFileWinNameEditing::controlTextShouldEndEditing(const QString& text) { return !text.isEmpty(); }

void CloudFileWinNameEditing::renameMenuAction() {
  // Names are not edited in the trash nor in search results (the menu rules disable the command).
  if (!window_.namesEditable()) return;
  whenOnline(*state_, alive_, [this] {
    const QList<FileItem::Ptr> selected = window_.selectedFileItems();
    if (selected.isEmpty()) return;
    if (window_.isIconView()) {
      // The icon view places the field over the item's icon.
      iconViewNameTextField_ = {.text = selected.first()->name(), .shown = true, .enabled = true};
      iconViewNameItem_ = selected.first();
      window_.fieldChanged();
      return;
    }
    window_.editListName(fileListModel_.rowOf(selected.first()));
  });
}

void CloudFileWinNameEditing::endNameEditing() {
  window_.editListName(-1);
  iconViewNameTextFieldCancel();
}

void CloudFileWinNameEditing::tableViewSetObjectValue(const QString& name, int row) {
  const FileItem::Ptr item = fileListModel_.fileItem(row);
  // An unchanged name would only meet itself at the destination.
  if (!item || name == item->name() || !window_.namesEditable()) return;
  window_.rename(item, name);
}

bool CloudFileWinNameEditing::imageBrowserEdit(int index) {
  const FileItem::Ptr item = fileListModel_.fileItem(index);
  if (!item || !window_.namesEditable()) {
    if (iconViewNameTextField_.shown) resetIconViewNameTextField();
    return false;
  }
  const bool resumed = iconViewNameTextField_.shown && iconViewNameItem_.lock() == item;
  const IconViewNameTextField field{
      .text = resumed ? iconViewNameTextField_.text : item->name(), .shown = true, .enabled = true};
  iconViewNameItem_ = item;
  if (field != iconViewNameTextField_) {
    iconViewNameTextField_ = field;
    window_.fieldChanged();
  }
  return true;
}

void CloudFileWinNameEditing::setIconViewNameText(const QString& text) { iconViewNameTextField_.text = text; }

void CloudFileWinNameEditing::iconViewNameTextFieldAction() {
  // A field that ended already (hidden by the reset) may still report its end.
  if (!iconViewNameTextField_.shown) return;
  const QList<FileItem::Ptr> selected = window_.selectedFileItems();
  const QString name = iconViewNameTextField_.text;
  // The window may have moved to where names are not edited while the field was up.
  if (!selected.isEmpty() && name != selected.first()->name() && window_.namesEditable())
    window_.rename(selected.first(), name);
  resetIconViewNameTextField();
}

void CloudFileWinNameEditing::iconViewNameTextFieldCancel() {
  if (iconViewNameTextField_.shown) resetIconViewNameTextField();
}

void CloudFileWinNameEditing::resetIconViewNameTextField() {
  iconViewNameTextField_ = {};
  iconViewNameItem_.reset();
  window_.fieldChanged();
}

}  // namespace kc
