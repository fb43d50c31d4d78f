/*
 * Applies the browser window's view choices: sort order, hidden columns, icon or list tab,
 * toolbar, address bar and preview pane. Each action first changes the shared display state and
 * then calls back into the window, so the callbacks find the new values in place. The tab and the
 * two bars are also written to the user defaults and read back on construction; sorting, columns
 * and the preview are not stored here.
 */
#include "CloudFileWinViewOptions.h"

#include <QVariant>

#include "CloudFileWindowDisplay.h"
#include "UserDefaults.h"

namespace kc {
namespace {

// Synchronizes after each write, so a choice doesn't wait for a later save.
void store(const QVariant& value, const QString& key) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setObject(value, key);
  defaults.synchronize();
}

}  // namespace

// Keeps a reference to the display, which must outlive this object. No window callback runs here:
// the stored values are only put in place.
CloudFileWinViewOptions::CloudFileWinViewOptions(CloudFileWindowDisplay& display, Window window)
    : display_(display), window_(std::move(window)) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Any stored value other than the icon tab's, including a missing one, selects the list.
  isIconView_ = defaults.stringForKey("fileTabView") == kIconViewTab;
  display_.fileTab = isIconView_ ? kIconViewTab : kListViewTab;
  display_.toolbarShown = defaults.boolForKey("showToolbar");
  showAddressbarFlag_ = defaults.boolForKey("showAddressbar");
  display_.addressbarShown = showAddressbarFlag_;
}

// The menu actions below come through here too, and they always sort ascending, even when the same
// key is already shown descending.
void CloudFileWinViewOptions::tableViewSortDescriptorsDidChange(SortKey key, Qt::SortOrder order) {
  display_.sortKey = key;
  display_.sortOrder = order;
  window_.resort(key, order);
  window_.notify();
}

void CloudFileWinViewOptions::nameOrderMenuAction() {
  tableViewSortDescriptorsDidChange(SortKey::Name, Qt::AscendingOrder);
}

void CloudFileWinViewOptions::sizeOrderMenuAction() {
  tableViewSortDescriptorsDidChange(SortKey::Size, Qt::AscendingOrder);
}

void CloudFileWinViewOptions::kindOrderMenuAction() {
  tableViewSortDescriptorsDidChange(SortKey::Kind, Qt::AscendingOrder);
}

void CloudFileWinViewOptions::modDateOrderMenuAction() {
  tableViewSortDescriptorsDidChange(SortKey::ModDate, Qt::AscendingOrder);
}

void CloudFileWinViewOptions::listViewOptionSizeMenuAction() {
  display_.sizeColumnHidden = !display_.sizeColumnHidden;
  window_.validate();
}

void CloudFileWinViewOptions::listViewOptionKindMenuAction() {
  display_.kindColumnHidden = !display_.kindColumnHidden;
  window_.validate();
}

void CloudFileWinViewOptions::listViewOptionModDateMenuAction() {
  display_.modDateColumnHidden = !display_.modDateColumnHidden;
  window_.validate();
}

void CloudFileWinViewOptions::storeFileTab(bool iconView) {
  isIconView_ = iconView;
  display_.fileTab = iconView ? kIconViewTab : kListViewTab;
  store(display_.fileTab, "fileTabView");
  window_.validate();
}

void CloudFileWinViewOptions::iconViewMenuAction() { storeFileTab(true); }

void CloudFileWinViewOptions::listViewMenuAction() { storeFileTab(false); }

// Index 0 is the icon view; any other index gives the list.
void CloudFileWinViewOptions::viewTypeButtonAction(int index) { storeFileTab(index == 0); }

void CloudFileWinViewOptions::toolbarMenuAction() {
  showToolbar(!display_.toolbarShown);
  // Stored after the switch, so the new state is what gets saved.
  store(display_.toolbarShown, "showToolbar");
}

void CloudFileWinViewOptions::addressbarMenuAction() {
  showAddressbar(!showAddressbarFlag_);
  store(showAddressbarFlag_, "showAddressbar");
}

// Changes the display without storing it; only the menu action makes the choice last.
void CloudFileWinViewOptions::showToolbar(bool shown) {
  display_.toolbarShown = shown;
  window_.validate();
}

void CloudFileWinViewOptions::showAddressbar(bool shown) {
  // An unchanged value ends here, without another validation.
  if (shown == showAddressbarFlag_) return;
  showAddressbarFlag_ = shown;
  display_.addressbarShown = shown;
  window_.validate();
}

void CloudFileWinViewOptions::showPreview() {
  display_.previewShown = !display_.previewShown;
  window_.validate();
  // A hidden pane downloads nothing: once shown it previews the selection it missed.
  if (display_.previewShown) window_.previewShown();
}

}  // namespace kc
