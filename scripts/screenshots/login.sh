# shellcheck shell=bash
# The login dialog, reached by agreeing to the terms of use with the keyboard: Tab leaves the
# terms text for the agree button, Space presses it.
scenario_run() {
  local terms
  terms=$(wait_window "Terms of Use")
  focus_window "$terms"
  xdotool key --clearmodifiers Tab space
  wait_window "Log In to Kestrum Cloud" >/dev/null
  shoot
}
