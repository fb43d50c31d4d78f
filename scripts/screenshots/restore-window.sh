# shellcheck shell=bash
# The restore window as the first login's offer opens it: the demo account's second Mac chosen in
# the device table, its settings backup in the pop-up and the groups that backup offers.
# shellcheck source=SCRIPTDIR/../lib/restore-run.sh
source "$demo_root/scripts/lib/restore-run.sh"
KC_DEMO_STORAGE_TYPE=2
demo_prepare_home() { restore_prepare_home "$1"; }
scenario_run() {
  log_in
  local window
  window=$(wait_window "Restore Settings from Backup")
  focus_window "$window"
  # The demo's second Mac, which holds the backup, is the device table's first row. Choosing it
  # lists the device's folders and loads its newest backup's route.
  restore_choose_studio_mac "$window"
  shoot
}
