// When each command of a cloud file window may be chosen, as a pure function of what the window
// shows: the location (none, a folder, a search, the trash or a search in it), the selected rows,
// the cut list, the view and its bars. The window's menu bar, its toolbar and its two context
// menus all follow this one table (CloudFileWinController::validateMenuItems applies it).
//
// Beyond enabling, a rule may set a check mark (the view commands), a title (the preview's
// show/hide item) or hide its command (the shared link unless the account enables it).
//
// Restore and shred act on trash entries only: anywhere else they are disabled, so that a
// selected live item is never shredded. Open-with is disabled in the trash, where an entry's path
// is its former place (what lives there now is another item). A search is no folder: new folder
// and paste are disabled there too, and so is rename, as its names are not edited. Nor is the top of
// the cloud a folder: it shows the sidebar's roots, so nothing is made, uploaded or pasted into it,
// and its rows, the roots themselves, are not cut, renamed or deleted, as the sidebar offers none of
// that for them (they are still opened, downloaded and shown in properties). The commands that act
// on the selected items are disabled while a file command still runs on one of them.
//
// Thread safety: reentrant.
#pragma once

#include <QString>
#include <optional>

namespace kc {

enum class WindowCommand {
  NewWindow,
  NewFolder,
  Open,
  OpenWith,
  Download,
  Upload,
  Property,
  SharedLink,
  Cut,
  Paste,
  Rename,
  Delete,
  Restore,
  Shred,
  ShredAll,
  Reload,
  Back,
  Forward,
  Up,
  IconView,
  ListView,
  ListViewOptionSize,
  ListViewOptionKind,
  ListViewOptionModDate,
  NameOrder,
  SizeOrder,
  KindOrder,
  ModDateOrder,
  Toolbar,
  Addressbar,
  Preview,
  PreviewShowHide,
};
inline constexpr int kWindowCommandCount = int(WindowCommand::PreviewShowHide) + 1;

// What the rules look at.
struct MenuContext {
  bool locationShown = false;
  // The location is the trash or a search in it.
  bool trashLocation = false;
  // The location is a search (of a folder or of the trash).
  bool searchLocation = false;
  // The location is the top of the cloud, whose rows are the sidebar's roots.
  bool topLocation = false;
  // The location has a parent to go up to.
  bool locationHasParent = false;
  // The location holds at least one item.
  bool locationHasChildren = false;
  int selectedRows = 0;
  // Exactly one row is selected and it is a file.
  bool selectedFile = false;
  bool cutItems = false;
  // A file command under way acts on a selected item, or on the whole location (emptying the
  // trash): the commands on those items wait for its result.
  bool selectionBusy = false;
  bool locationBusy = false;
  bool canGoBack = false;
  bool canGoForward = false;
  // The base setting "share_link" is "enable".
  bool sharedLinkEnabled = false;
  bool iconView = false;
  bool sizeColumnShown = true;
  bool kindColumnShown = true;
  bool modDateColumnShown = true;
  bool toolbarShown = true;
  bool addressbarShown = true;
  bool previewShown = false;
};

struct CommandState {
  bool enabled = true;
  bool visible = true;
  // Set for the commands that carry a check mark.
  std::optional<bool> checked;
  // The key of the title, for the commands whose title follows the state.
  QString titleKey;

  bool operator==(const CommandState&) const = default;
};

CommandState menuRule(WindowCommand command, const MenuContext& context);

}  // namespace kc
