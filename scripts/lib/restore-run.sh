# shellcheck shell=bash
# For the screenshot scenarios of the settings restore: the demo home's settings (no automatic
# backup, no sync at launch, so that nothing but the restore reaches the storage service) and the
# way from the first login's restore offer to a restore of the demo's second Mac, "Studio Mac",
# whose one backup holds a Firefox bookmarks item and an address-book item.
#
# The restore window's layout decides the clicks below: its title, the device table taking the
# focus first, the place of the browser check box and the Restore button's distance from the
# lower right corner.
# Read by log_in in scripts/screenshot.
# shellcheck disable=SC2034
restore_offer_answer=ok

restore_prepare_home() {
  # A Firefox profile for the bookmarks to go into.
  put_firefox_profile "$1"
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
  <key>syncStartAtLaunch</key>
  <false/>
SETTINGS
}

# Clicks the device table's first row, "Studio Mac", in the restore window given and waits until
# its newest backup's run folder (display.html and route.json, the demo's first two file
# downloads) has come down, so that the groups it offers are enabled.
restore_choose_studio_mac() {
  local waited
  xdotool mousemove --window "$1" 80 43 click 1
  for waited in $(seq 300); do
    [ "$(grep -c '^morvane download/begin$' "$demo_request_log")" -ge 2 ] && break
    sleep 0.2
  done
  [ "$waited" -lt 300 ] || { echo "screenshot: the backup of Studio Mac never loaded" >&2; exit 1; }
  sleep 1
}

# The first login's offer opens the restore window (restore_offer_answer=ok); this chooses "Studio
# Mac" (the device table's first row; its newest backup loads), checks the browser group, presses
# Restore and then Restore in the confirmation. The clicks go to places inside the window, which
# has no frame under the screenshot's X server.
restore_studio_mac_browser() {
  local window size width height
  window=$(wait_window "Restore Settings from Backup")
  focus_window "$window"
  restore_choose_studio_mac "$window"
  # The browser check box, then Restore, which keeps to the window's lower right corner however
  # wide the groups' reasons make the window.
  xdotool mousemove --window "$window" 289 123 click 1
  sleep 1
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  width=${size%x*}
  height=${size#*x}
  xdotool mousemove --window "$window" $((width - 61)) $((height - 60)) click 1
  window=$(wait_window "Restore Settings")
  focus_window "$window"
  xdotool key --clearmodifiers Return
}
