# shellcheck shell=bash
# The result dialog at the end of a manual settings backup of the demo's browser settings: each
# backed-up item, with its application's name, and its result.
# shellcheck source=SCRIPTDIR/../lib/backup-run.sh
source "$demo_root/scripts/lib/backup-run.sh"
KC_DEMO_STORAGE_TYPE=2
demo_prepare_home() { backup_prepare_home "$1"; }
scenario_run() {
  log_in
  backup_now_from_preferences
  wait_window "Settings Backup Results" >/dev/null
  shoot
}
