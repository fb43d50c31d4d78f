/*
 * Maps one command and a snapshot of the window to a CommandState. The snapshot is first boiled
 * down to a few named conditions on place, selection and running work, and the switch combines
 * these per command. Nothing is stored between calls, so the caller has to ask again after each
 * change of the window.
 */
#include "MenuRules.h"

namespace kc {
namespace {

CommandState enabledWhen(bool enabled) {
  CommandState state;
  state.enabled = enabled;
  return state;
}

// Sets the mark to true or false, which differs from leaving it empty: an unchecked command still
// carries a mark, while a command without one has no value here.
CommandState checkedWhen(bool checked) {
  CommandState state;
  state.checked = checked;
  return state;
}

}  // namespace

CommandState menuRule(WindowCommand command, const MenuContext& c) {
  // With no location shown both this and inTrash are false, so the commands of either side are
  // disabled.
  const bool outsideTrash = c.locationShown && !c.trashLocation;
  const bool inTrash = c.locationShown && c.trashLocation;
  const bool folderShown = outsideTrash && !c.searchLocation && !c.topLocation;
  // Rows that may leave their folder: not trash entries, and not the roots the top of the cloud shows.
  const bool movableRows = outsideTrash && !c.topLocation;
  // Either kind of running work blocks the commands on rows. With one file selected and
  // selectionBusy set, oneRow and someRows are both false, though selectedRows is 1.
  const bool free = !c.selectionBusy && !c.locationBusy;
  const bool oneRow = c.selectedRows == 1 && free;
  const bool someRows = c.selectedRows > 0 && free;
  switch (command) {
    case WindowCommand::NewFolder:
      return enabledWhen(folderShown);
    case WindowCommand::Open:
      return enabledWhen(oneRow && outsideTrash);
    case WindowCommand::Rename:
      return enabledWhen(oneRow && folderShown);
    case WindowCommand::OpenWith:
      // selectedFile already implies a single row, so the count is not tested again.
      return enabledWhen(c.selectedFile && free && outsideTrash);
    case WindowCommand::Cut:
    case WindowCommand::Delete:
      // A search passes here though folderShown is false: its rows can be cut and deleted, but not
      // renamed.
      return enabledWhen(someRows && movableRows);
    case WindowCommand::Download:
      return enabledWhen(someRows && outsideTrash);
    case WindowCommand::Upload:
      return enabledWhen(folderShown);
    case WindowCommand::Paste:
      return enabledWhen(folderShown && c.cutItems);
    case WindowCommand::Property:
      // Does not ask for free or for a place: showing properties changes nothing, so it stays
      // available while a command runs and in the trash.
      return enabledWhen(c.selectedRows == 1);
    case WindowCommand::SharedLink: {
      CommandState state = enabledWhen(oneRow && outsideTrash);
      // Visibility follows the account alone; the command may be hidden and enabled at once.
      state.visible = c.sharedLinkEnabled;
      return state;
    }
    case WindowCommand::Restore:
    case WindowCommand::Shred:
      return enabledWhen(someRows && inTrash);
    case WindowCommand::ShredAll:
      // Looks at the location and not at the selection, so a busy selected row does not disable
      // it, while locationBusy does.
      return enabledWhen(c.locationHasChildren && !c.locationBusy);
    case WindowCommand::Back:
      return enabledWhen(c.canGoBack);
    case WindowCommand::Forward:
      return enabledWhen(c.canGoForward);
    case WindowCommand::Up:
      // The search test is separate because a search may come with locationHasParent set.
      return enabledWhen(c.locationHasParent && !c.searchLocation);
    case WindowCommand::IconView:
      return checkedWhen(c.iconView);
    case WindowCommand::ListView:
      // The exact opposite of IconView, so one of the two is checked at any time.
      return checkedWhen(!c.iconView);
    case WindowCommand::ListViewOptionSize:
      return checkedWhen(c.sizeColumnShown);
    case WindowCommand::ListViewOptionKind:
      return checkedWhen(c.kindColumnShown);
    case WindowCommand::ListViewOptionModDate:
      return checkedWhen(c.modDateColumnShown);
    case WindowCommand::Toolbar:
      return checkedWhen(c.toolbarShown);
    case WindowCommand::Addressbar:
      return checkedWhen(c.addressbarShown);
    case WindowCommand::Preview:
      return checkedWhen(c.previewShown);
    case WindowCommand::PreviewShowHide: {
      CommandState state;
      state.titleKey =
          c.previewShown ? QStringLiteral("hidePreviewMenuTitle") : QStringLiteral("showPreviewMenuTitle");
      return state;
    }
    // These follow no state. They are listed rather than left to a default label, so that a
    // compiler can warn when a new command has no case.
    case WindowCommand::NewWindow:
    case WindowCommand::Reload:
    case WindowCommand::NameOrder:
    case WindowCommand::SizeOrder:
    case WindowCommand::KindOrder:
    case WindowCommand::ModDateOrder:
      break;
  }
  // The default state: enabled, visible, no mark and no title key.
  return {};
}

}  // namespace kc
