# shellcheck shell=bash
# A search in the cloud file window: on /Documents, the search field (reached with Ctrl+F) looks
# for "es" in every folder below, and the results show the place column with the folder that
# holds each one.
scenario_run() {
  log_in
  show_documents >/dev/null
  xdotool key --clearmodifiers ctrl+f
  xdotool type --delay 20 "es"
  xdotool key --clearmodifiers Return
  wait_window "kestrum cloud - Search:/Documents" >/dev/null
  sleep 2
  shoot
}
