# shellcheck shell=bash
# The preferences window on the demo account, opened from the status menu: the bandwidth limit page
# of the engine's storage: both directions with their limits off and their default values.
# shellcheck source=SCRIPTDIR/../lib/preferences.sh
source "$demo_root/scripts/lib/preferences.sh"
scenario_run() {
  log_in
  local window
  window=$(open_preferences)
  preferences_page "$window" 3
  shoot
}
