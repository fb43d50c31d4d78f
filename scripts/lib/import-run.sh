# shellcheck shell=bash
# For the screenshot scenarios of the settings import: the demo home's settings (no automatic
# backup, no sync at launch, so that nothing but the import reaches the storage service) and the
# way from the status menu to an import of the demo's Windows PC, "Office PC", whose Wi-Fi item
# asks no browser.
#
# The keys below follow the status menu's order (every item enabled after the login: Open, New
# Window, Messages, Device Information, Web Site, Sync Status, the sync's stop, then the Settings
# Backup submenu, whose first item, Browse, is active once it opens, then Import) and the import
# window's device outline, which takes the focus first (the demo's devices in the server's order:
# Studio Mac, Office PC, Pocket Phone).
import_prepare_home() {
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
  <key>syncStartAtLaunch</key>
  <false/>
SETTINGS
}

# Opens the import window from the status item's menu.
import_open_window() {
  # The status item is the tray's only icon, at the right end of trayer's strip.
  xdotool mousemove --sync 1268 12 click 1
  sleep 2
  xdotool key --clearmodifiers Down Down Down Down Down Down Down Down Right Down Return
}

# Waits for the import window and gives its device outline the keyboard focus with a click on the
# first device's row: the status menu's search turns the outline off and on again, which takes
# the focus away (the window has no frame under the screenshot's X server). Prints the window's id.
import_focus_outline() {
  local window
  window=$(wait_window "Import Settings from Other Devices")
  sleep 3
  xdotool mousemove --window "$window" 80 72 click 1
  echo "$window"
}

# Chooses the Office PC's Wi-Fi networks, the newest item's radio button, and presses the import
# action and Import in the confirmation. The window's keyboard order decides the keys: the
# outline, then the kind's table (its first column the radio buttons), and the import action's
# shortcut, ctrl+I.
import_office_pc_wifi() {
  local window
  import_focus_outline >/dev/null
  xdotool key --clearmodifiers Home Down Right Down Down
  sleep 3
  xdotool key --clearmodifiers Tab space
  sleep 1
  xdotool key --clearmodifiers ctrl+i
  window=$(wait_window "Confirm Import")
  focus_window "$window"
  xdotool key --clearmodifiers Return
}
