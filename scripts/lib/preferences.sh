# shellcheck shell=bash
# For the screenshot scenarios of the preferences window: opens it from the status menu once the
# first sync after the login has ended, and chooses a page in its toolbar.
#
# The menu is walked by the keyboard from its end, where its last items always show: Quit, Log
# Out, the terms, Help, Check for Updates and Preferences. The toolbar's places follow the
# window's layout (its items, text under icon, from the left edge of the window, which has no
# frame under the screenshot's X server).

# Opens the window and prints its id.
open_preferences() {
  sleep 15
  xdotool mousemove --sync 1268 12 click 1
  sleep 2
  xdotool key --clearmodifiers Up Up Up Up Up Up Return
  local window
  window=$(wait_window "Preferences")
  focus_window "$window"
  echo "$window"
}

# The middles of the toolbar items of the demo account, which shows all five pages: general, file
# sync, backup, bandwidth limit and account.
preferences_item_x=(35 103 168 240 313)
# Clicks the toolbar item of the page given (its index, 0 to 4) in the window given.
preferences_page() {
  xdotool mousemove --window "$1" "${preferences_item_x[$2]}" 28 click 1
  sleep 1
}
