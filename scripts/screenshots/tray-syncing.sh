# shellcheck shell=bash
# The status item while a sync runs: once the first sync after the login has ended, a large new
# file in the Sync folder starts another when the folder has been quiet for a while, and the item
# alternates its two busy frames (the cloud with an arrow up, then down) while it uploads.
scenario_run() {
  log_in
  sleep 15
  local idle="$demo_folder/tray-idle.png" now="$demo_folder/tray-now.png"
  tray_picture "$idle"
  head -c 300M /dev/urandom >"$demo_folder/home/Sync/large.bin"
  for _ in $(seq 120); do
    tray_picture "$now"
    [ "$(compare -metric AE "$idle" "$now" null: 2>&1 || true)" != 0 ] && break
    sleep 0.5
  done
  shoot_tray
}
