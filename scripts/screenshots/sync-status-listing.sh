# shellcheck shell=bash
# The sync status window after a sync whose cloud listing of one root failed: the service refuses
# every request on the user folder "Projects" (/UserFolder/Projects), so that root is left out,
# while the Sync folder's file is uploaded. The window shows the warning mark, the time, and the
# root with the service's reason. Opened from the status menu once the first sync after the login
# has ended (Sync Status, the sixth item from the menu's top, by the keyboard). The sync leaves out
# files that belong to root (system files): when the screenshot runs as root, the files are given
# to nobody, so that the sync takes them.
KC_DEMO_STORAGE_TYPE=2
demo_fake_args=(--fail-under /UserFolder/Projects)
demo_prepare_home() {
  put_sync_notes "$1"
  mkdir -p "$1/Projects"
  echo "Plan" >"$1/Projects/plan.txt"
  if [ "$(id -u)" = 0 ]; then chown nobody "$1/Projects/plan.txt"; fi
  write_settings "$1" <<SETTINGS
  <key>backupFlag</key>
  <false/>
  <key>userPathInfoList</key>
  <array>
    <dict>
      <key>path</key>
      <string>$1/Projects</string>
      <key>check</key>
      <integer>1</integer>
    </dict>
  </array>
SETTINGS
}
scenario_run() {
  open_sync_status_after_first_sync
  shoot
}
