# shellcheck shell=bash
# The sync status window after a sync that ended well: the Sync folder's file is uploaded, and the
# window shows the still image with the time the run finished. Opened from the status menu once
# the first sync after the login has ended (Sync Status, the sixth item from the menu's top, by the
# keyboard). The sync leaves out files that belong to root (system files): when the screenshot
# runs as root, the file is given to nobody, so that the sync takes it.
KC_DEMO_STORAGE_TYPE=2
demo_prepare_home() {
  mkdir -p "$1/Sync"
  echo "Notes for the week" >"$1/Sync/notes.txt"
  if [ "$(id -u)" = 0 ]; then chown nobody "$1/Sync/notes.txt"; fi
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
SETTINGS
}
scenario_run() {
  log_in
  sleep 15
  xdotool mousemove --sync 1268 12 click 1
  sleep 1
  xdotool key --clearmodifiers Down Down Down Down Down Down Return
  wait_window "Sync Status" >/dev/null
  sleep 1
  shoot
}
