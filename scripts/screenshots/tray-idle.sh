# shellcheck shell=bash
# The status item in the tray once the first sync after the login has ended: online, logged in,
# idle with a periodic sync (the cloud with the check mark).
scenario_run() {
  log_in
  sleep 15
  shoot_tray
}
