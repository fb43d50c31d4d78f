# shellcheck shell=bash
# Drag and drop in the cloud file window: on the demo's /Documents in the list view, the mouse
# drags "Welcome.txt" onto the "Recipes" folder row, and the window then shows /Documents/Recipes
# holding it. The rows sit at fixed places of the window (the list's first rows).
drag_with_mouse() {
  local window=$1 from_x=$2 from_y=$3 to_x=$4 to_y=$5 step
  xdotool mousemove --window "$window" "$from_x" "$from_y" mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$window" $((from_x + (to_x - from_x) * step / 8)) $((from_y + (to_y - from_y) * step / 8))
    sleep 0.1
  done
  sleep 0.5
  xdotool mouseup 1
}
scenario_run() {
  log_in
  local window
  window=$(show_documents)
  drag_with_mouse "$window" 264 174 250 134
  sleep 2
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 20 "/Documents/Recipes"
  xdotool key --clearmodifiers Return
  wait_window "kestrum cloud - /Documents/Recipes" >/dev/null
  sleep 2
  shoot
}
