# shellcheck shell=bash
# A drag over a folder row: on the demo's /Documents in the list view, the mouse drags
# "Welcome.txt" over the "Recipes" folder row and holds it there; the row shows the drop
# indicator. The rows sit at fixed places of the window (the list's first rows), as in drag-drop.
scenario_run() {
  log_in
  local window step
  window=$(show_documents)
  xdotool mousemove --window "$window" 264 174 mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$window" $((264 - 14 * step / 8)) $((174 - 40 * step / 8))
    sleep 0.1
  done
  sleep 1
  shoot
  xdotool key Escape
  xdotool mouseup 1
}
