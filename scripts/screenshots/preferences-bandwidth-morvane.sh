# shellcheck shell=bash
# The preferences window's bandwidth limit page on the demo account of the scripted HTTP storage,
# which limits uploads only: the download controls are off and show no limit, the upload field
# holds its default of 512.
# shellcheck source=SCRIPTDIR/../lib/preferences.sh
source "$demo_root/scripts/lib/preferences.sh"
KC_DEMO_STORAGE_TYPE=2
scenario_run() {
  log_in
  local window
  window=$(open_preferences)
  preferences_page "$window" 3
  shoot
}
