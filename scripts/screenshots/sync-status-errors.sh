# shellcheck shell=bash
# The sync status window after a sync that ended with errors: the account's storage is full (a
# capacity of one byte), so the file the Sync folder holds is not uploaded, and the window shows
# the warning mark with the failure and its reason. Opened from the status menu once the first
# sync after the login has ended (Sync Status, the sixth item from the menu's top, by the
# keyboard). The sync leaves out files that belong to root (system files): when the screenshot
# runs as root, the file is given to nobody, so that the sync takes it.
KC_DEMO_STORAGE_TYPE=2
demo_fake_args=(--capacity 1)
demo_prepare_home() {
  put_sync_notes "$1"
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
SETTINGS
}
scenario_run() {
  open_sync_status_after_first_sync
  shoot
}
