// How a cloud file window presents its files: the order the list's rows are sorted in (a header
// click or a sort command), the list's optional columns, which of the two file views shows (the
// icon/list tab), and whether the toolbar, the address bar and the preview pane show. It writes its
// fields of the window's display: sortKey, sortOrder, the three columns' hidden flags, fileTab,
// toolbarShown, addressbarShown and previewShown.
//
// The tab and the two bars come from the user's defaults ("fileTabView", "showToolbar",
// "showAddressbar") when the window opens, and a change the user makes is stored there at once, so
// that the next window opens the same way; the sort order, the columns and the pane last as long as
// the window. Every change has the window apply the rule table again (Window::validate), which
// refreshes its view.
//
// Thread safety: main thread only.
#pragma once

#include <QtCore/qnamespace.h>
#include <QString>
#include <functional>

#include "FileItemSort.h"

namespace kc {

struct CloudFileWindowDisplay;

class CloudFileWinViewOptions {
 public:
  static inline const QString kIconViewTab = QStringLiteral("iconViewTab");
  static inline const QString kListViewTab = QStringLiteral("listViewTab");

  // What the options ask of their window.
  struct Window {
    // Sorts the shown rows in place keeping the selection, as a change of the window's own.
    std::function<void(SortKey, Qt::SortOrder)> resort;
    // Applies the rule table to the window's commands and refreshes the view.
    std::function<void()> validate;
    // Refreshes the view.
    std::function<void()> notify;
    // The preview pane was just shown: it previews the selection it missed while hidden.
    std::function<void()> previewShown;
  };

  // Reads the tab and the bars from the user's defaults into `display`, which outlives the options.
  CloudFileWinViewOptions(CloudFileWindowDisplay& display, Window window);
  CloudFileWinViewOptions(const CloudFileWinViewOptions&) = delete;
  CloudFileWinViewOptions& operator=(const CloudFileWinViewOptions&) = delete;

  bool isIconView() const { return isIconView_; }
  bool showAddressbarFlag() const { return showAddressbarFlag_; }

  // A header click or a sort command: sorts the children in place keeping the selection. The sort
  // commands sort ascending.
  void tableViewSortDescriptorsDidChange(SortKey key, Qt::SortOrder order);
  void nameOrderMenuAction();
  void sizeOrderMenuAction();
  void kindOrderMenuAction();
  void modDateOrderMenuAction();
  // Each shows its column when hidden and hides it when shown.
  void listViewOptionSizeMenuAction();
  void listViewOptionKindMenuAction();
  void listViewOptionModDateMenuAction();
  void iconViewMenuAction();
  void listViewMenuAction();
  // The view switch: index 0 the icon view, any other the list view.
  void viewTypeButtonAction(int index);
  // The bars and the preview pane: the menu commands flip them and store the bars' states.
  // Showing the pane previews the selection.
  void toolbarMenuAction();
  void addressbarMenuAction();
  void showToolbar(bool shown);
  // Shows or hides the address bar; asking for the state it is in changes nothing.
  void showAddressbar(bool shown);
  void showPreview();

 private:
  void storeFileTab(bool iconView);

  CloudFileWindowDisplay& display_;
  const Window window_;
  bool isIconView_ = false;
  bool showAddressbarFlag_ = true;
};

}  // namespace kc
