# shellcheck shell=bash
# The preferences window on the demo account, opened from the status menu: the file sync page.
# shellcheck source=SCRIPTDIR/../lib/preferences.sh
source "$demo_root/scripts/lib/preferences.sh"
scenario_run() {
  log_in
  local window
  window=$(open_preferences)
  preferences_page "$window" 1
  shoot
}
