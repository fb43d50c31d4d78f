# shellcheck shell=bash
# The restore window as the first login's offer opens it: the demo account's second Mac chosen in
# the device table, its settings backup in the pop-up and the groups that backup offers.
restore_offer_answer=ok
scenario_run() {
  log_in
  local window
  window=$(wait_window "Restore Settings from Backup")
  focus_window "$window"
  # The device table has the focus; the demo's second Mac, which holds the backup, is its first
  # row. Choosing it lists the device's folders and loads its newest backup's route.
  xdotool key --clearmodifiers ctrl+Home space
  sleep 3
  shoot
}
