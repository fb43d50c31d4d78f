# shellcheck shell=bash
# The default sync folder dialog as the preferences window's file sync page opens it: the local
# folders the sync uses for its fixed cloud folders (the desktop's user folders, Sync and
# CameraUpload in the home folder).
# shellcheck source=SCRIPTDIR/../lib/preferences.sh
source "$demo_root/scripts/lib/preferences.sh"
scenario_run() {
  log_in
  local window
  window=$(open_preferences)
  preferences_page "$window" 1
  # The button below the folder boxes, in the window's layout on the demo account (the window has
  # no frame under the screenshot's X server).
  xdotool mousemove --window "$window" 125 217 click 1
  wait_window "Default Sync Folders" >/dev/null
  shoot
}
