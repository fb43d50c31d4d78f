# shellcheck shell=bash
# The status item while a sync runs: the first sync after the login downloads a large file that
# the account holds in its Sync folder, slowly, under a download limit left in the settings, and
# the item alternates its two busy frames (the cloud with an arrow up, then down). The automatic
# backup is turned off, so that only the sync makes the item busy.
demo_fake_args=(--sync-file 256)
demo_prepare_home() {
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
  <key>downloadBandLimit</key>
  <true/>
  <key>downloadBandLimitValue</key>
  <string>16</string>
SETTINGS
}
scenario_run() {
  log_in
  sleep 3
  shoot_tray 0
}
