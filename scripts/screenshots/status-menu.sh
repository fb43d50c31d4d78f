# shellcheck shell=bash
# The status menu, opened by a click on the status item in the tray once the first sync after the
# login has ended: the account's storage use at its top (filled in once the storage answered),
# the windows and the service's pages, the sync, the settings backup, the cleanup, and the logout
# and quit at its end.
scenario_run() {
  log_in
  sleep 15
  # The status item is the tray's only icon, at the right end of trayer's strip.
  xdotool mousemove --sync 1268 12 click 1
  sleep 2
  shoot
}
