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
  local window
  window=$(wait_window "Import Settings from Other Devices")
  # The status menu's search turns the outline off and on again; a click on the first device's row
  # (the window has no frame under the screenshot's X server) gives it the focus back.
  sleep 3
  xdotool mousemove --window "$window" 80 72 click 1
  # Studio Mac's kinds, its bookmarks (the tab lists the items), then the table: Space selects
  # the newest item, which previews it, and presses its radio button.
  xdotool key --clearmodifiers Home Right Down
  sleep 3
  xdotool key --clearmodifiers Tab space
  sleep 3
  shoot
}
