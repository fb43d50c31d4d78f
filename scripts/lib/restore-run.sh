# shellcheck shell=bash
# For the screenshot scenarios of the settings restore: the demo home's settings (no automatic
# backup, no sync at launch, so that nothing but the restore reaches the storage service) and the
# way from the status menu to a restore of the demo's second Mac, "Studio Mac", whose one backup
# holds a Firefox bookmarks item and an address-book item.
#
# The restore window's layout decides the key presses below: the window's title, the device table
# taking the focus first, and the browser check box's place in the tab order.

restore_prepare_home() {
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
  <key>syncStartAtLaunch</key>
  <false/>
SETTINGS
}

# Opens the restore window from the status menu ("Setting Backup" > "Restore Settings…"), chooses
# "Studio Mac" (the second Mac of the device table; its newest backup loads), checks the browser
# group and presses Restore, then Restore in the confirmation.
restore_studio_mac_browser() {
  local window
  sleep 5
  # The status item is the tray's only icon, at the right end of trayer's strip.
  xdotool mousemove --sync 1268 12 click 1
  sleep 1
  # Down to "Setting Backup", into its submenu, down to its third item.
  xdotool key --clearmodifiers Down Down Down Down Down Down Down Down Right Down Down Return
  window=$(wait_window "Restore Settings")
  focus_window "$window"
  sleep 3
  xdotool key --clearmodifiers Down Down
  sleep 3
  # The backup pop-up, then the basic and the browser check boxes.
  xdotool key --clearmodifiers Tab Tab Tab space
  xdotool key --clearmodifiers Tab Tab Tab Tab Tab Tab space
  window=$(wait_window "Restore Settings")
  focus_window "$window"
  xdotool key --clearmodifiers Return
}
