# shellcheck shell=bash
# The preferences window on the demo account, opened from the status menu: the account page, filled
# from the account as its item is chosen, and its three buttons to the account site.
# shellcheck source=SCRIPTDIR/../lib/preferences.sh
source "$demo_root/scripts/lib/preferences.sh"
scenario_run() {
  log_in
  local window
  window=$(open_preferences)
  preferences_page "$window" 4
  shoot
}
