# shellcheck shell=bash
# The result dialog at the end of a restore of the demo's "Studio Mac" browser settings: the
# restored bookmarks item, with its application's name, and its result.
# shellcheck source=SCRIPTDIR/../lib/restore-run.sh
source "$demo_root/scripts/lib/restore-run.sh"
KC_DEMO_STORAGE_TYPE=2
demo_prepare_home() { restore_prepare_home "$1"; }
scenario_run() {
  log_in
  restore_studio_mac_browser
  wait_window "Restore Result" >/dev/null
  shoot
}
