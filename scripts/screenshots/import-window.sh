# shellcheck shell=bash
# The import window as the status menu opens it, on the bookmarks of the demo's "Studio Mac": the
# device outline with the demo's devices and their kinds, the bookmarks item chosen by its radio
# button and previewed below the table (its display.html), and the import action enabled.
# shellcheck source=SCRIPTDIR/../lib/import-run.sh
source "$demo_root/scripts/lib/import-run.sh"
KC_DEMO_STORAGE_TYPE=2
demo_prepare_home() { import_prepare_home "$1"; }
scenario_run() {
  log_in
  sleep 5
  import_open_window
  import_focus_outline >/dev/null
  # Studio Mac's kinds, its bookmarks (the tab lists the items), then the table: Space selects
  # the newest item, which previews it, and presses its radio button.
  xdotool key --clearmodifiers Home Right Down
  sleep 3
  xdotool key --clearmodifiers Tab space
  sleep 3
  shoot
}
