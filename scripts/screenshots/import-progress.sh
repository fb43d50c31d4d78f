# shellcheck shell=bash
# The import's progress window during an import of the demo's "Office PC" Wi-Fi item: the title
# "Importing Settings", the busy bar and "ダウンロード中". Choosing the item's row previews it
# (display.html, the first file download); the import then downloads the item folder, so the fake
# holds the second file download and the window stays at "ダウンロード中" until the picture is
# taken.
# shellcheck source=SCRIPTDIR/../lib/import-run.sh
source "$demo_root/scripts/lib/import-run.sh"
KC_DEMO_STORAGE_TYPE=2
demo_fake_args=(--hold-download 2)
demo_prepare_home() { import_prepare_home "$1"; }
scenario_run() {
  log_in
  sleep 5
  import_open_window
  import_office_pc_wifi
  wait_window "Importing Settings" >/dev/null
  local waited
  for waited in $(seq 300); do
    [ "$(grep -c '^morvane download/begin$' "$demo_request_log")" -ge 2 ] && break
    sleep 0.2
  done
  [ "$waited" -lt 300 ] || { echo "screenshot: the import never reached its held download" >&2; exit 1; }
  shoot
}
