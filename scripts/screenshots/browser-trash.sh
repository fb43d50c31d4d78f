# shellcheck shell=bash
# The trash with a few deleted files and its context menu: on the demo's /Documents a click on
# Shopping list.txt (the second row) and a Ctrl+click on Welcome.txt (the third) select both and
# Delete moves them to the trash; on /Music the first row goes the same way. The address bar then
# shows /Trash, a click selects its first row and a right click opens the trash's menu.
go_to() {
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 20 "$1"
  xdotool key --clearmodifiers Return
  wait_window "kestrum cloud - $1" >/dev/null
  sleep 2
}

scenario_run() {
  log_in
  local window
  window=$(show_documents)
  xdotool mousemove --window "$window" 300 154 click 1
  xdotool keydown ctrl mousemove --window "$window" 300 174 click 1 keyup ctrl
  sleep 1
  xdotool key --clearmodifiers Delete
  sleep 2
  go_to /Music
  xdotool mousemove --window "$window" 300 134 click 1
  xdotool key --clearmodifiers Delete
  sleep 2
  go_to /Trash
  xdotool mousemove --window "$window" 300 134 click 1
  sleep 1
  xdotool click 3
  sleep 1
  shoot
}
