# shellcheck shell=bash
# The progress window during an upload: on the demo's /Documents, the Upload button's "Folder…"
# sends a folder of the demo home (two notes and a 3 MiB movie) through the Morvane storage. The
# fake holds the seventh upload part unanswered, so the upload stays under way, part of the movie
# sent, until the picture is taken. The automatic backup and the sync at launch are off, so that
# only this upload sends parts.
KC_DEMO_STORAGE_TYPE=2
demo_fake_args=(--hold-upload-part 7)
demo_prepare_home() {
  write_settings "$1" <<'SETTINGS'
  <key>backupFlag</key>
  <false/>
  <key>syncStartAtLaunch</key>
  <false/>
SETTINGS
  local holiday="$1/Holiday"
  mkdir -p "$holiday"
  printf 'Day 1: the harbour, the lighthouse and fish for dinner.\n' >"$holiday/Diary.txt"
  printf 'Train at 8:12, ferry at 10:30.\n' >"$holiday/Itinerary.txt"
  head -c 3145728 /dev/urandom >"$holiday/Harbour walk.mov"
}
scenario_run() {
  log_in
  local window dialog
  window=$(show_documents)
  # The Upload button (the toolbar's seventh item) opens its menu; the second entry is "Folder…".
  xdotool mousemove --window "$window" 442 46 click 1
  sleep 1
  xdotool key --clearmodifiers Down Down Return
  dialog=$(wait_window "Upload")
  focus_window "$dialog"
  xdotool type --delay 20 "$demo_folder/home/Holiday"
  xdotool key --clearmodifiers Return
  # Six parts answered and the seventh held: the upload is under way. Parts are 256 KiB, so the
  # first note is one part and the movie twelve: the held part is the movie's sixth.
  local waited
  for waited in $(seq 300); do
    [ "$(grep -c '^morvane upload/part$' "$demo_request_log")" -ge 7 ] && break
    sleep 0.2
  done
  [ "$waited" -lt 300 ] || { echo "screenshot: the upload never reached its held part" >&2; exit 1; }
  shoot
}
