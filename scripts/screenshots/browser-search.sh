# shellcheck shell=bash
# A search in the cloud file window: on /Documents, the search field (reached with Ctrl+F) looks
# for "notes" in every folder below, and the results show the place column with the folder that
# holds each one.
demo_prepare_home() {
  prepare_documents "$1"
}
scenario_run() {
  log_in
  local window
  window=$(show_documents)
  xdotool key --clearmodifiers ctrl+f
  xdotool type --delay 20 "notes"
  xdotool key --clearmodifiers Return
  wait_window "kestrum cloud - Search:/Documents" >/dev/null
  sleep 2
  shoot
}
