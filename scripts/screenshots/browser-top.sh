# shellcheck shell=bash
# The top of the cloud: "/" in the address bar lists the sidebar's folders, and Alt+F opens the
# File menu with the commands that would make or put something there shown disabled.
scenario_run() {
  log_in
  local window
  window=$(wait_window "kestrum cloud")
  go_to_folder "$window" /
  sleep 2
  xdotool key --clearmodifiers alt+f
  sleep 1
  shoot
}
