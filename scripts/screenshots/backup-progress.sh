# shellcheck shell=bash
# The progress panel of a manual settings backup of the demo's browser settings: the busy bar, the
# last progress text and Stop. The fake holds the first upload part, the backup's upload, so the
# panel stays up until the picture is taken.
# shellcheck source=SCRIPTDIR/../lib/backup-run.sh
source "$demo_root/scripts/lib/backup-run.sh"
KC_DEMO_STORAGE_TYPE=2
demo_fake_args=(--hold-upload-part 1)
demo_prepare_home() { backup_prepare_home "$1"; }
scenario_run() {
  log_in
  backup_now_from_preferences
  wait_window "Settings Backup" >/dev/null
  local waited
  for waited in $(seq 300); do
    grep -q '^morvane upload/part$' "$demo_request_log" && break
    sleep 0.2
  done
  [ "$waited" -lt 300 ] || { echo "screenshot: the backup never reached its held upload" >&2; exit 1; }
  shoot
}
