# shellcheck shell=bash
# The preview pane beside the list view: the address bar goes to the demo's /Photos, the View menu
# shows the pane (Alt+V, its seventh item) and a click selects the first picture, which the pane
# shows with its size in pixels.
scenario_run() {
  log_in
  local window
  window=$(wait_window "kestrum cloud")
  focus_window "$window"
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 20 "/Photos"
  xdotool key --clearmodifiers Return
  window=$(wait_window "kestrum cloud - /Photos")
  sleep 2
  xdotool key --clearmodifiers alt+v
  sleep 0.5
  xdotool key --clearmodifiers Down Down Down Down Down Down Return
  sleep 0.5
  xdotool mousemove --window "$window" 300 134 click 1
  sleep 3
  shoot
}
