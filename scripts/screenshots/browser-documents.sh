# shellcheck shell=bash
# The cloud file window that opens after the login, on /Documents in the list view: the first
# sync uploads the files left in the demo home's Documents folder, then the address bar (reached
# with Ctrl+L) goes to /Documents.
demo_prepare_home() {
  prepare_documents "$1"
}
scenario_run() {
  log_in
  show_documents
  shoot
}
