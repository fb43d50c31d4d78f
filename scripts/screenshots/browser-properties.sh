# shellcheck shell=bash
# A properties window: on the demo's /Documents, a click selects the row of Welcome.txt (the third
# row) and Ctrl+I opens its properties beside the cloud file window.
scenario_run() {
  log_in
  local window
  window=$(show_documents)
  xdotool mousemove --window "$window" 300 174 click 1
  xdotool key --clearmodifiers ctrl+i
  sleep 2
  shoot
}
