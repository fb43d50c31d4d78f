# shellcheck shell=bash
# A virtual display for looking at the application and driving it as a user does: Xvfb on a
# display number it picks itself, trayer as the tray host, and the xdotool helpers the screenshot
# scenarios and the end-to-end test share (windows found by their titles, the keyboard focus, the
# status item's menu, pictures of the screen). Source it; call stop_display on exit.
#
# Failures of the helpers print what was waited for and end the script (exit 1).

display_folder=
xvfb_pid=
trayer_pid=

# Starts Xvfb and trayer and points DISPLAY at the display; with --no-tray, Xvfb alone (a desktop
# whose panel has no tray).
start_display() {
  display_folder=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_folder/display" \
    >"$display_folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    grep -q '[0-9]' "$display_folder/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$display_folder/xvfb.log" >&2; echo "display: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  DISPLAY=":$(tr -dc 0-9 <"$display_folder/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  if [ "${1:-}" = --no-tray ]; then
    echo "virtual display $DISPLAY, no tray"
    return
  fi
  trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  trayer_pid=$!
  echo "virtual display $DISPLAY"
}

stop_display() {
  local pid
  for pid in "$trayer_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  trayer_pid=
  xvfb_pid=
  if [ -n "$display_folder" ]; then rm -rf "$display_folder"; fi
  display_folder=
}

# The ids of the visible windows with exactly this title, one a line (none: status 1). The list is
# taken whole: cutting the pipe short would make the search fail under pipefail when it still had
# ids to write. A window that goes while xdotool walks the window tree makes that search fail: it
# is simply asked again.
visible_windows() {
  local ids
  ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null) && [ -n "$ids" ] && echo "$ids"
}

# Waits up to `2nd argument` seconds (60 unless given) until a visible window has exactly this
# title and prints its id (the first one when several match).
wait_window() {
  local ids
  for _ in $(seq $((${2:-60} * 2))); do
    if ids=$(visible_windows "$1"); then
      echo "${ids%%$'\n'*}"
      return
    fi
    sleep 0.5
  done
  echo "display: no window \"$1\" came up" >&2
  exit 1
}

# Waits up to 60 s until the window given is no longer visible.
wait_window_gone() {
  for _ in $(seq 120); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    [[ $(xwininfo -id "$1" 2>/dev/null) == *"Map State: IsViewable"* ]] || return 0
    sleep 0.5
  done
  echo "display: the window $1 ($(xdotool getwindowname "$1" 2>/dev/null)) did not go" >&2
  exit 1
}

# Gives the window the keyboard focus.
focus_window() {
  xdotool windowfocus --sync "$1"
}

# The status item's window: the application's window that trayer's panel holds.
tray_icon_window() {
  local panel icon
  for _ in $(seq 120); do
    if panel=$(xdotool search --classname '^panel$' 2>/dev/null) && [ -n "$panel" ]; then
      icon=$(xwininfo -tree -id "${panel%%$'\n'*}" 2>/dev/null |
        sed -n 's/^ *\(0x[0-9a-f]*\) "kestrum-cloud": ("kestrum-cloud".*/\1/p' | head -1)
      if [ -n "$icon" ]; then
        echo "$((icon))"
        return
      fi
    fi
    sleep 0.5
  done
  echo "display: no status item in the tray" >&2
  exit 1
}

# Opens the status item's menu with a click in the middle of its window and prints the menu's id.
open_status_menu() {
  local icon before
  icon=$(tray_icon_window)
  before=$(xdotool search --onlyvisible --class kestrum-cloud 2>/dev/null | sort || true)
  xdotool mousemove --window "$icon" 8 8 click 1
  local after menu
  for _ in $(seq 40); do
    after=$(xdotool search --onlyvisible --class kestrum-cloud 2>/dev/null | sort || true)
    menu=$(comm -13 <(echo "$before") <(echo "$after") | head -1)
    if [ -n "$menu" ]; then
      echo "$menu"
      return
    fi
    sleep 0.25
  done
  echo "display: the status menu did not open" >&2
  exit 1
}

# Writes a picture of the whole screen after the windows have painted.
screen_picture() {
  sleep 1
  import -window root "$1"
}

# Writes a picture of the tray: the top right corner, where trayer sits.
tray_picture() {
  import -window root -crop 96x24+1184+0 +repage "$1"
}
