# shellcheck shell=bash
# For the screenshot scenarios of the settings restore: the demo home's settings (no automatic
# backup, no sync at launch, so that nothing but the restore reaches the storage service) and the
# way from the first login's restore offer to a restore of the demo's second Mac, "Studio Mac",
# whose one backup holds a Firefox bookmarks item and an address-book item.
#
# The restore window's layout decides the clicks below: its title, the device table taking the
# focus first, and the places of the browser check box and the Restore button.
restore_offer_answer=ok

restore_prepare_home() {
  # A Firefox profile for the bookmarks to go into: the one the settings tests use.
  local profile="$1/.mozilla/firefox/k3st.default"
  mkdir -p "$profile"
  cp "$demo_root/app/settings/adapters/testdata/browsers/firefox/fixture.default/places.sqlite" "$profile/"
  chmod u+w "$profile/places.sqlite"
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
  <key>syncStartAtLaunch</key>
  <false/>
SETTINGS
}

# The first login's offer opens the restore window (restore_offer_answer=ok); this chooses "Studio
# Mac" (the device table's first row; its newest backup loads), checks the browser group, presses
# Restore and then Restore in the confirmation. The clicks go to places inside the window, which
# has no frame under the screenshot's X server.
restore_studio_mac_browser() {
  local window
  window=$(wait_window "Restore Settings from Backup")
  focus_window "$window"
  xdotool key --clearmodifiers ctrl+Home space
  sleep 3
  # The browser check box, then Restore.
  xdotool mousemove --window "$window" 289 123 click 1
  sleep 1
  xdotool mousemove --window "$window" 579 340 click 1
  window=$(wait_window "Restore Settings")
  focus_window "$window"
  xdotool key --clearmodifiers Return
}
