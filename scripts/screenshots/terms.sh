# shellcheck shell=bash
# The terms of use, as the first start shows them.
scenario_run() {
  wait_window "Terms of Use" >/dev/null
  shoot
}
