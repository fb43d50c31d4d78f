# shellcheck shell=bash
# The message window: the service holds an unread message for the device, which the daily check
# finds right after the login.
demo_fake_args=(--message '<h3>Maintenance</h3><p>The service will be <b>unavailable</b> on Sunday from 02:00 to 04:00.</p><p><a href="https://example.invalid/messages">Read more</a></p>')
scenario_run() {
  log_in
  wait_window "Message from Kestrum Cloud" >/dev/null
  shoot
}
