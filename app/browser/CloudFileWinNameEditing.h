// The name editing of a cloud file window, which owns it: the rename command, the list view's name
// cell and the icon view's rename field. It starts an edit and, when the user ends one with a
// changed name, hands the item and the name to the window's rename (the file commands' rename(),
// which checks the name and tells its refusals). Names are not edited in the trash, in search
// results nor at the top of the cloud: there the command and the icon view's field start nothing,
// and an edit that ends there renames nothing.
//
// The list view edits its own cell: the window asks it to start or end an edit (Window::editListName).
// The icon view's field lives here (iconViewNameTextField()): the view shows it over the item's icon
// while `shown`, and reports what the user types and how the edit ends.
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "FileItem.h"

namespace kc {

class FileListModel;
struct DelegateState;

class CloudFileWinNameEditing {
 public:
  // What the name editing asks of its window.
  struct Window {
    // The selected items, in row order.
    std::function<QList<FileItem::Ptr>()> selectedFileItems;
    // The shown location lets names be edited (neither the trash, a search nor the top of the cloud).
    std::function<bool()> namesEditable;
    // The icon view shows rather than the list view.
    std::function<bool()> isIconView;
    // Asks the list view to edit the row's name with its text selected; -1 ends any edit there
    // without renaming.
    std::function<void(int row)> editListName;
    // Renames the item to the name.
    std::function<void(const FileItem::Ptr& item, const QString& name)> rename;
    // The icon view's field changed: the view follows it.
    std::function<void()> fieldChanged;
  };

  // The icon view's rename field.
  struct IconViewNameTextField {
    QString text;
    bool shown = false;
    bool enabled = false;
    bool operator==(const IconViewNameTextField&) const = default;
  };

  // The rows are those of `fileListModel`, which outlives this object. The command first passes
  // the online check on `state` (whenOnline).
  CloudFileWinNameEditing(std::shared_ptr<DelegateState> state, const FileListModel& fileListModel,
                          Window window);
  CloudFileWinNameEditing(const CloudFileWinNameEditing&) = delete;
  CloudFileWinNameEditing& operator=(const CloudFileWinNameEditing&) = delete;

  // Starts editing the first selected item's name: the icon view's field when it shows, else the
  // list view's name cell.
  void renameMenuAction();
  // Ends the name editing of either view without renaming.
  void endNameEditing();
  // A name edited in the list view's row. An unchanged name renames nothing.
  void tableViewSetObjectValue(const QString& name, int row);

  const IconViewNameTextField& iconViewNameTextField() const { return iconViewNameTextField_; }
  // The rename in place of the item at the index: the field shows with the item's name (or keeps
  // the text typed when it is shown for that item already, as when the view reopens its editor
  // after a re-listing), unless names are not edited here (or the index is outside the rows), when
  // the answer is false and the field ends hidden.
  bool imageBrowserEdit(int index);
  // What the user typed into the field.
  void setIconViewNameText(const QString& text);
  // The field ended: renames the first selected item to the field's text (unless unchanged), then
  // empties, hides and disables the field. A field not shown ends nothing.
  void iconViewNameTextFieldAction();
  // Esc in the field: the field ends hidden and nothing is renamed.
  void iconViewNameTextFieldCancel();

  // A name edit may end only with a name.
  static bool controlTextShouldEndEditing(const QString& text);

 private:
  void resetIconViewNameTextField();

  const std::shared_ptr<DelegateState> state_;
  const FileListModel& fileListModel_;
  const Window window_;
  IconViewNameTextField iconViewNameTextField_;
  // The item the field was shown for: the text typed for it survives an editor the view reopens.
  std::weak_ptr<FileItem> iconViewNameItem_;
  // Dropped with the object, so that a late answer of the online check sees it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kc
