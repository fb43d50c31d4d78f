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
  # The page's keyboard order: the start-up box, the interval pop-up, the five folder boxes, then
  # the button that shows the dialog.
  xdotool key --clearmodifiers Tab Tab Tab Tab Tab Tab Tab Tab space
  wait_window "Default Sync Folders" >/dev/null
  shoot
}
