# shellcheck shell=bash
# The default sync folder dialog as the preferences window's file sync page opens it: the local
# folders the sync uses for its fixed cloud folders (the desktop's user folders, Sync and
# CameraUpload in the home folder).
KC_DEMO_STORAGE_TYPE=2
scenario_run() {
  log_in
  sleep 5
  # The status item is the tray's only icon; Preferences is the menu's tenth item.
  xdotool mousemove --sync 1268 12 click 1
  sleep 2
  xdotool key --clearmodifiers Down Down Down Down Down Down Down Down Down Down Return
  local window
  window=$(wait_window "Preferences")
  focus_window "$window"
  # The toolbar's second item is the file sync page.
  xdotool mousemove --window "$window" 110 36 click 1
  sleep 1
  # The page's keyboard order: the start-up box, the interval pop-up, the five folder boxes, then
  # the button that shows the dialog.
  xdotool key --clearmodifiers Tab Tab Tab Tab Tab Tab Tab Tab space
  wait_window "Default Sync Folders" >/dev/null
  shoot
}
