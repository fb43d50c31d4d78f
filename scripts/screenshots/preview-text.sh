# shellcheck shell=bash
# The preview pane beside the list view: on the demo's /Documents the View menu shows the pane
# (Alt+V, its seventh item) and a click selects the row of Welcome.txt (the third row), whose text
# the pane shows above its kind, date and size.
scenario_run() {
  log_in
  local window
  window=$(show_documents)
  show_preview_pane
  xdotool mousemove --window "$window" 300 174 click 1
  sleep 2
  shoot
}

# Alt+V opens the View menu on its first item; the preview's item is six further down.
show_preview_pane() {
  xdotool key --clearmodifiers alt+v
  sleep 0.5
  xdotool key --clearmodifiers Down Down Down Down Down Down Return
  sleep 0.5
}
