# shellcheck shell=bash
# The status menu opened while the service is out of reach: once the first sync after the login
# has ended the fake service is stopped, a Resume Sync from the menu fails at its first request
# and has the connection checked, so the status turns offline; a click on the status item then
# opens the menu all the same, at once, with the storage use unknown ("--"): its windows,
# preferences, sync status and quit stay in reach, its network items have the connection checked
# and refuse when chosen.
scenario_run() {
  log_in
  sleep 15
  kill -TERM "$demo_fake_pid"
  wait "$demo_fake_pid" 2>/dev/null || true
  demo_fake_pid=
  # Resume Sync, the seventh item from the menu's top, by the keyboard.
  open_status_menu >/dev/null
  sleep 1
  xdotool key --clearmodifiers Down Down Down Down Down Down Down Return
  sleep 5
  open_status_menu >/dev/null
  sleep 2
  shoot
}
