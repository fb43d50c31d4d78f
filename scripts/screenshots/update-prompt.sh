# shellcheck shell=bash
# The client update's question: the service offers a newer client, which the daily update check
# finds right after the login.
demo_fake_args=(--client-version 2.0.0)
scenario_run() {
  log_in
  wait_window "Update" >/dev/null
  shoot
}
