# shellcheck shell=bash
# The backup result dialog with a long failure reason: after a first manual backup of the demo's
# browser settings, a file is put where the backup keeps this computer's folder (named by the
# device identifier the service issued), and Back Up Now again stops before its items; the
# Result column shows the whole reason, wrapped.
# shellcheck source=SCRIPTDIR/../lib/backup-run.sh
source "$demo_root/scripts/lib/backup-run.sh"
KC_DEMO_STORAGE_TYPE=2
demo_prepare_home() { backup_prepare_home "$1"; }
scenario_run() {
  local results preferences library device
  log_in
  backup_now_from_preferences
  results=$(wait_window "Settings Backup Results")
  focus_window "$results"
  xdotool key --clearmodifiers Return
  wait_window_gone "$results"
  library="$demo_folder/home/.local/share/com.kestrumcloud.KestrumCloud"
  device=$(find "$library" -mindepth 1 -maxdepth 1 -type d -name 'DV*' | head -1)
  if [ -z "$device" ]; then
    echo "screenshot: no device folder under $library" >&2
    exit 1
  fi
  rm -rf "$device"
  echo "not a folder" >"$device"
  preferences=$(wait_window "Preferences")
  focus_window "$preferences"
  backup_click_backup_now "$preferences"
  wait_window "Settings Backup Results" >/dev/null
  sleep 1
  shoot
}
