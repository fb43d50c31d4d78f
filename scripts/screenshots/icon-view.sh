# shellcheck shell=bash
# The cloud file window's icon view on the demo's /Photos, reached through the address bar
# (Ctrl+L): the pictures show the thumbnails fetched from their "$thumb" siblings, the other
# files their icons. The view is the one the user last chose (the "fileTabView" setting).
demo_prepare_home() {
  write_settings "$1" <<'SETTINGS'
  <key>fileTabView</key>
  <string>iconViewTab</string>
SETTINGS
}
scenario_run() {
  log_in
  local window
  window=$(wait_window "kestrum cloud")
  focus_window "$window"
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 20 "/Photos"
  xdotool key --clearmodifiers Return
  wait_window "kestrum cloud - /Photos" >/dev/null
  sleep 4
  shoot
}
