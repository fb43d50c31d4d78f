# shellcheck shell=bash
# A notification in the small window that stands in where the desktop has no notification
# service (there is no session bus here): the user asked for notifications, and the first sync or
# the automatic backup after the login tells that it ended; that notice stays until the user
# closes it.
demo_prepare_home() {
  local folder="$1/.config/kestrumcloud"
  mkdir -p -m 0700 "$folder"
  cat >"$folder/com.kestrumcloud.KestrumCloud.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>informationView</key>
  <true/>
</dict>
</plist>
PLIST
}
scenario_run() {
  log_in
  wait_window "Kestrum Cloud" >/dev/null
  shoot
}
