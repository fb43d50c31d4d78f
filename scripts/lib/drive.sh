# shellcheck shell=bash
# shellcheck disable=SC2154  # demo_root, demo_login_id and demo_password come from demo.sh
# Driving the demo as a user does, for the screenshot scenarios and the end-to-end test: the
# first run's terms and login typed into the dialogs, the cloud file window's address bar, and
# what a demo home is given before the application starts (settings, a Firefox profile). Needs
# scripts/lib/display.sh and scripts/lib/demo.sh (demo_root, demo_login_id, demo_password).

# Puts a Firefox profile into the demo home given (for demo_prepare_home): the bookmarks the
# settings tests use, for a scenario that backs up or restores the browser.
put_firefox_profile() {
  local profile="$1/.mozilla/firefox/k3st.default"
  mkdir -p "$profile"
  cp "$demo_root/app/settings/adapters/testdata/browsers/firefox/fixture.default/places.sqlite" "$profile/"
  chmod u+w "$profile/places.sqlite"
}

# Leaves the program's settings in the demo home given (for demo_prepare_home): the entries of
# the settings dictionary, as property-list XML, come on standard input.
write_settings() {
  local folder="$1/.config/kestrumcloud"
  mkdir -p "$folder"
  chmod 0700 "$folder"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">'
    echo '<plist version="1.0">'
    echo '<dict>'
    cat
    echo '</dict>'
    echo '</plist>'
  } >"$folder/com.kestrumcloud.KestrumCloud.plist"
}

# How log_in answers the first-run restore offer that the demo's second Mac brings: "cancel"
# (Escape) or "ok" (Return, the default button: the restore window then opens). A caller may set it.
restore_offer_answer=cancel
# Agrees to the terms of use, logs in with the demo account and answers the first-run restore
# offer, all by the keyboard; returns once the offer has gone.
log_in() {
  local window
  window=$(wait_window "Terms of Use")
  focus_window "$window"
  xdotool key --clearmodifiers Tab space
  window=$(wait_window "Log In to Kestrum Cloud")
  focus_window "$window"
  xdotool type --delay 20 "$demo_login_id"
  xdotool key --clearmodifiers Tab
  xdotool type --delay 20 "$demo_password"
  xdotool key --clearmodifiers Return
  wait_window_gone "$window"
  # The restore window may carry the same title: only the offer's own window is waited for.
  window=$(wait_window "Restore Settings")
  focus_window "$window"
  if [ "$restore_offer_answer" = ok ]; then
    xdotool key --clearmodifiers Return
  else
    xdotool key --clearmodifiers Escape
  fi
  wait_window_gone "$window"
}

# Goes to the folder given through the address bar (Ctrl+L) of the cloud file window given and
# waits until the window shows it (its title).
go_to_folder() {
  focus_window "$1"
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 20 "$2"
  xdotool key --clearmodifiers Return
  wait_window "kestrum cloud - $2" >/dev/null
}

# Waits for the cloud file window that opens after the login and goes to the demo's /Documents;
# prints the window's id.
show_documents() {
  local window
  window=$(wait_window "kestrum cloud")
  go_to_folder "$window" /Documents
  sleep 2
  echo "$window"
}

# The demo home's Sync folder with one file, "notes.txt". The sync leaves out files that belong to
# root (system files): when the screenshot runs as root, the file is given to nobody.
put_sync_notes() {
  mkdir -p "$1/Sync"
  echo "Notes for the week" >"$1/Sync/notes.txt"
  if [ "$(id -u)" = 0 ]; then chown nobody "$1/Sync/notes.txt"; fi
}

# Logs in and, once the first sync after the login has ended, opens Sync Status from the status
# menu (the sixth item from the menu's top, by the keyboard).
open_sync_status_after_first_sync() {
  log_in
  sleep 15
  xdotool mousemove --sync 1268 12 click 1
  sleep 1
  xdotool key --clearmodifiers Down Down Down Down Down Down Return
  wait_window "Sync Status" >/dev/null
  sleep 1
}
