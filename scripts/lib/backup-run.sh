# shellcheck shell=bash
# For the screenshot scenarios of the manual settings backup: the demo home's settings (no sync at
# launch, so that nothing but the backup reaches the storage service; the browser alone is backed
# up, from the Firefox profile the settings tests use) and the way from the status menu's
# Preferences to Backup Now on the preferences window's backup page, confirmed.
#
# The places clicked below follow the preferences window's layout: its title and the backup
# page's toolbar item (the third) and Back Up Now (the page's lower right corner).
backup_prepare_home() {
  put_firefox_profile "$1"
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
  <key>syncStartAtLaunch</key>
  <false/>
  <key>backupBasic</key>
  <false/>
  <key>backupBrowser</key>
  <true/>
  <key>backupMail</key>
  <false/>
  <key>backupNetwork</key>
  <false/>
  <key>backupAddressbook</key>
  <false/>
  <key>backupApplication</key>
  <false/>
  <key>backupiTunes</key>
  <false/>
SETTINGS
}

# Opens the status menu, chooses Preferences (the sixth item from its end, reached by the
# keyboard), goes to the backup page and presses Back Up Now, then "yes" in the confirmation.
backup_now_from_preferences() {
  local window
  sleep 5
  xdotool mousemove --sync 1268 12 click 1
  sleep 1
  xdotool key --clearmodifiers Up Up Up Up Up Up Return
  window=$(wait_window "Preferences")
  focus_window "$window"
  xdotool mousemove --window "$window" 150 30 click 1
  sleep 1
  backup_click_backup_now "$window"
}

# Back Up Now, at the page's lower right corner, and the confirmation's default button ("yes").
backup_click_backup_now() {
  local size width height
  size=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')
  width=${size%x*}
  height=${size#*x}
  xdotool mousemove --window "$1" $((width - 60)) $((height - 25)) click 1
  sleep 1
  xdotool key --clearmodifiers Return
}
