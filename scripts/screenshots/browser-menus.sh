# shellcheck shell=bash
# The cloud file window's toolbar and menu bar: on the demo's /Documents a click selects the row
# of Welcome.txt, and Alt+F opens the File menu with the commands that selection enables.
scenario_run() {
  log_in
  local window
  window=$(show_documents)
  xdotool mousemove --window "$window" 300 174 click 1
  sleep 1
  xdotool key --clearmodifiers alt+f
  sleep 1
  shoot
}
