# shellcheck shell=bash
# A notification in the small window that stands in where the desktop has no notification
# service (there is no session bus here): the user asked for notifications, and the first sync or
# the automatic backup after the login tells that it ended; that notice stays until the user
# closes it.
demo_prepare_home() {
  write_settings "$1" <<'SETTINGS'
  <key>informationView</key>
  <true/>
SETTINGS
}
scenario_run() {
  log_in
  wait_window "Kestrum Cloud" >/dev/null
  shoot
}
