# shellcheck shell=bash
# The status item while a sync runs: a large new file in the Sync folder keeps an upload going,
# and the item alternates its two busy frames (the cloud with an arrow up, then down).
scenario_run() {
  log_in
  sleep 3
  head -c 300M /dev/urandom >"$demo_folder/home/Sync/large.bin"
  sleep 2
  shoot_tray
}
