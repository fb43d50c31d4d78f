# shellcheck shell=bash
# The restore's progress window during a restore of the demo's "Studio Mac" browser settings: the
# title "Restore", "Restoring settings", the busy bar, the download step and Stop. Choosing the
# backup fetches its run folder (display.html and route.json, two file downloads), so the fake
# holds the third file download, the restore's first item, and the window stays at
# "Downloading(1/1)" until the picture is taken.
# shellcheck source=SCRIPTDIR/../lib/restore-run.sh
source "$demo_root/scripts/lib/restore-run.sh"
KC_DEMO_STORAGE_TYPE=2
demo_fake_args=(--hold-download 3)
demo_prepare_home() { restore_prepare_home "$1"; }
scenario_run() {
  log_in
  restore_studio_mac_browser
  wait_window "Restore" >/dev/null
  local waited
  for waited in $(seq 300); do
    [ "$(grep -c '^morvane download/begin$' "$demo_request_log")" -ge 3 ] && break
    sleep 0.2
  done
  [ "$waited" -lt 300 ] || { echo "screenshot: the restore never reached its held download" >&2; exit 1; }
  shoot
}
