# shellcheck shell=bash
# The preferences window on the demo account, opened from the status menu: the general page: launch
# at login, the service's messages, notifications and the monochrome icon.
# shellcheck source=SCRIPTDIR/../lib/preferences.sh
source "$demo_root/scripts/lib/preferences.sh"
scenario_run() {
  log_in
  local window
  window=$(open_preferences)
  preferences_page "$window" 0
  shoot
}
