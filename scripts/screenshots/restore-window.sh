# shellcheck shell=bash
# The restore window as the first login's offer opens it: the demo account's second Mac chosen in
# the device table, its settings backup in the pop-up and the groups that backup offers.
scenario_run() {
  log_in
  local window
  # The offer of the first login: a Mac of the account has a settings backup.
  window=$(wait_window "Restore Settings")
  focus_window "$window"
  xdotool key --clearmodifiers Return
  window=$(wait_window "Restore Settings from Backup")
  focus_window "$window"
  # The device table has the focus; the demo's second Mac is its last row. Choosing it lists the
  # device's folders and loads its newest backup's route.
  xdotool key --clearmodifiers ctrl+End
  sleep 3
  shoot
}
