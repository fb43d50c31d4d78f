# shellcheck shell=bash
# The demo that scripts/run and scripts/screenshot share: build the fake service and the
# application, start kestrum-fakecloud with its demo account on ports the kernel picks, and start
# kestrum-cloud against it in a fresh demo folder that stands in for the user's home, so that the
# demo never touches the user's own folders and settings. Source it; call demo_stop on exit.
#
#   KC_BUILD_DIR          the build folder (build/ by default)
#   CMAKE_BUILD_PARALLEL_LEVEL  how many build jobs run at once (all processors by default)
#   KC_DEMO_STORAGE_TYPE  the demo account's backend: 1 the engine's storage (default), 2 Morvane

# The variables below are read by the scripts that source this file.
# shellcheck disable=SC2034
demo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
demo_build_dir=${KC_BUILD_DIR:-$demo_root/build}
demo_folder=
demo_fake_pid=
demo_app_pid=
demo_login_id=
demo_password=
demo_account_url=
# The program demo_start_app runs (a caller may point it at an installed one), and its arguments.
demo_program=$demo_build_dir/app/kestrum-cloud
demo_app_args=()
# Further arguments of kestrum-fakecloud (a caller may set them before demo_start_fake).
demo_fake_args=()
# One line per request the fake served; kept after the demo, overwritten by the next one.
demo_request_log=$demo_build_dir/demo-requests.log

# Installs what is missing, configures and builds the two programs.
demo_build() {
  "$demo_root/scripts/setup"
  cmake -S "$demo_root" -B "$demo_build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$demo_build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target kestrum-fakecloud kestrum-cloud
}

# Makes the demo folder and starts the fake with the demo account; sets demo_login_id,
# demo_password and demo_account_url.
demo_start_fake() {
  demo_folder=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-demo.XXXXXX")
  local storage_type=${KC_DEMO_STORAGE_TYPE:-1}
  case "$storage_type" in
    1 | 2) ;;
    *) echo "demo: KC_DEMO_STORAGE_TYPE must be 1 or 2, not $storage_type" >&2; return 1 ;;
  esac
  : >"$demo_request_log"
  : >"$demo_folder/fakecloud.out"
  "$demo_build_dir/testing/fakecloud/kestrum-fakecloud" --demo --storage-type "$storage_type" \
    --request-log "$demo_request_log" "${demo_fake_args[@]}" >"$demo_folder/fakecloud.out" &
  demo_fake_pid=$!
  # The fake prints the ports once every server listens, then the demo login.
  for _ in $(seq 300); do
    [ "$(wc -l <"$demo_folder/fakecloud.out")" -ge 2 ] && break
    kill -0 "$demo_fake_pid" 2>/dev/null || { echo "demo: kestrum-fakecloud did not start" >&2; return 1; }
    sleep 0.1
  done
  local ports login
  ports=$(sed -n 1p "$demo_folder/fakecloud.out")
  login=$(sed -n 2p "$demo_folder/fakecloud.out")
  local account_port
  account_port=$(sed -n 's/.*"account":\([0-9]*\).*/\1/p' <<<"$ports")
  demo_login_id=$(sed -n 's/.*"loginId":"\([^"]*\)".*/\1/p' <<<"$login")
  demo_password=$(sed -n 's/.*"password":"\([^"]*\)".*/\1/p' <<<"$login")
  if [ -z "$account_port" ] || [ -z "$demo_login_id" ]; then
    echo "demo: unexpected output from kestrum-fakecloud: $ports $login" >&2
    return 1
  fi
  demo_account_url="http://127.0.0.1:$account_port"
  echo "kestrum-fakecloud started (storage type $storage_type): $ports"
}

# Starts kestrum-cloud in the background against the fake, with the demo folder as its home;
# the display and the desktop's bus stay. The fake speaks plain HTTP, which the client update
# takes only under updateAllowsHTTP. A caller that defines demo_prepare_home has it called
# with the home folder first (to leave settings there). Sets demo_app_pid.
demo_start_app() {
  local home="$demo_folder/home"
  mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$demo_folder/tmp"
  if declare -F demo_prepare_home >/dev/null; then demo_prepare_home "$home"; fi
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" TMPDIR="$demo_folder/tmp" \
    KESTRUM_INFO_userSiteURL="$demo_account_url" KESTRUM_INFO_userSiteWebAPIURL="$demo_account_url" \
    KESTRUM_INFO_updateAllowsHTTP=1 \
    "$demo_program" "${demo_app_args[@]}" &
  demo_app_pid=$!
}

# Waits for the application to end; its exit status.
demo_wait_app() {
  local status=0
  wait "$demo_app_pid" || status=$?
  demo_app_pid=
  return "$status"
}

# Ends what is still running (the application first, so that it logs out while the fake still
# answers) and removes the demo folder.
demo_stop() {
  if [ -n "$demo_app_pid" ]; then
    kill -TERM "$demo_app_pid" 2>/dev/null || true
    wait "$demo_app_pid" 2>/dev/null || true
    demo_app_pid=
  fi
  if [ -n "$demo_fake_pid" ]; then
    kill -TERM "$demo_fake_pid" 2>/dev/null || true
    wait "$demo_fake_pid" 2>/dev/null || true
    demo_fake_pid=
    echo "kestrum-fakecloud stopped; the requests it served are in $demo_request_log"
  fi
  if [ -n "$demo_folder" ]; then
    rm -rf "$demo_folder"
    demo_folder=
  fi
}
