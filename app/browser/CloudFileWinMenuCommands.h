// The commands of one cloud file window as its menus, toolbar and context menus show and run them.
//
// validate() applies the rule table (MenuRules) to the window as it stands: its location, the
// selected rows, the cut list, the commands still running on the selected items or the trash, the
// history and the view's options; state() answers from that last validation. run() runs a command
// as its menu item does, on the part of the window that owns it, and does nothing when the command
// was disabled or hidden at the last validation, nor for the two that only open a submenu
// (OpenWith, Upload).
//
// The two commands on the selected rows that no other part owns are here too: Properties opens
// the property window of the one selected item; the shared link opens the account's web page that
// shares the first selected item ("US0220") once the online check passed (whenOnline), and a
// failure shows "userSiteFailMessage".
//
// Thread safety: main thread only.
#pragma once

#include <array>
#include <memory>

#include "MenuRules.h"

namespace kc {

class CloudFileWinController;
struct DelegateState;

class CloudFileWinMenuCommands {
 public:
  CloudFileWinMenuCommands(CloudFileWinController& window, std::shared_ptr<DelegateState> state);
  CloudFileWinMenuCommands(const CloudFileWinMenuCommands&) = delete;
  CloudFileWinMenuCommands& operator=(const CloudFileWinMenuCommands&) = delete;

  void validate();
  const CommandState& state(WindowCommand command) const { return states_[std::size_t(command)]; }
  void run(WindowCommand command);

  void propertyMenuAction();
  void sharedLinkMenuAction();

 private:
  CloudFileWinController& window_;
  const std::shared_ptr<DelegateState> state_;
  std::array<CommandState, kWindowCommandCount> states_;
};

}  // namespace kc
