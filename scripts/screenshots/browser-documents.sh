# shellcheck shell=bash
# The cloud file window that opens after the login, on the demo's /Documents in the list view,
# reached through the address bar (Ctrl+L).
scenario_run() {
  log_in
  show_documents >/dev/null
  shoot
}
