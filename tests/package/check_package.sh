#!/usr/bin/env bash
# Checks the Debian package as a user's machine would get it: unpacked with dpkg-deb -x into a
# temporary root, it holds the install layout and nothing of the tests; its control data names the
# dependencies no link shows; lintian reports no error; and the program started from the root loads
# our two libraries from the root and finds its bundle there.
#   check_package.sh <package.deb> <version> <resources folder> <jQuery script> <its name in the bundle>
# Every check runs; the failures are listed and the status is 1 when there is one.
set -uo pipefail
package=$1 version=$2 resources=$3 jquery=$4 jquery_name=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

dpkg-deb -x "$package" "$root" || { echo "FAIL: dpkg-deb -x $package"; exit 1; }
usr=$root/usr

# The layout. The bundle is the resource folder, file for file, with Debian's jQuery beside the
# report templates.
[ -x "$usr/bin/kestrum-cloud" ] || fail "no executable usr/bin/kestrum-cloud"
for library in libVentrixAPI.so libVentrixEngine.so; do
  [ -f "$usr/lib/kestrum-cloud/$library" ] || fail "no usr/lib/kestrum-cloud/$library"
done
bundle=$usr/share/kestrum-cloud
diff -r "$resources" "$bundle" | grep -vxF "Only in $bundle/reports: $jquery_name" >"$work/bundle.diff"
[ ! -s "$work/bundle.diff" ] || fail "the bundle differs from the resources: $(head -5 "$work/bundle.diff")"
cmp -s "$jquery" "$bundle/reports/$jquery_name" || fail "the bundle's $jquery_name is not $jquery"
desktop=$usr/share/applications/com.kestrumcloud.KestrumCloud.desktop
for line in "Name=Kestrum Cloud" "Exec=kestrum-cloud" "Icon=com.kestrumcloud.KestrumCloud" "Categories=Network;FileTransfer;"; do
  grep -qxF "$line" "$desktop" 2>/dev/null || fail "the desktop entry lacks \"$line\""
done
[ -f "$usr/share/icons/hicolor/scalable/apps/com.kestrumcloud.KestrumCloud.svg" ] || fail "no application icon"
# Nothing beyond the application: no fake, no test program, no library in the public folder.
unexpected=$(cd "$root" && find . -type f | grep -vE '^\./usr/(bin/kestrum-cloud|lib/kestrum-cloud/libVentrix(API|Engine)\.so|share/(kestrum-cloud|applications|icons|doc/kestrum-cloud|man/man1)/)')
[ -z "$unexpected" ] || fail "files beyond the application: $unexpected"

# The control data: the name, version and the dependencies no link shows, beside computed ones.
info=$(dpkg-deb -f "$package" Package Version Architecture Depends)
echo "$info"
for field in "Package: kestrum-cloud" "Version: $version" "Architecture: amd64"; do
  grep -qxF "$field" <<<"$info" || fail "the control data lacks \"$field\""
done
depends=$(dpkg-deb -f "$package" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for dependency in libffmpegthumbnailer4v5 lua-socket lua-sec lua-dkjson libqt6svg6 \
                  gstreamer1.0-plugins-base gstreamer1.0-plugins-good libqt6multimedia6 libc6; do
  grep -qxF "$dependency" <<<"$depends" || fail "Depends lacks $dependency"
done

# lintian: warnings are shown, an error fails.
lintian "$package" >"$work/lintian.txt" 2>&1
cat "$work/lintian.txt"
! grep -q '^E: ' "$work/lintian.txt" || fail "lintian reports errors"

# The program's libraries come from the root, through its RUNPATH.
env -u LD_LIBRARY_PATH ldd "$usr/bin/kestrum-cloud" >"$work/ldd.txt" 2>&1
! grep -q 'not found' "$work/ldd.txt" || fail "unresolved libraries: $(grep 'not found' "$work/ldd.txt")"
for library in libVentrixAPI.so libVentrixEngine.so; do
  grep -qE "^\s*$library => $usr/bin/\.\./lib/kestrum-cloud/$library " "$work/ldd.txt" ||
    fail "$library is not the root's: $(grep "$library" "$work/ldd.txt")"
done

# The program from the root, with no bundle variable, in a home of its own and with the service at
# a closed port: it logs the version of the root's bundle, stays at its first alert and quits at a
# termination signal.
home=$work/home
mkdir -p "$home/tmp"
env -u KESTRUM_BUNDLE_DIR -u LD_LIBRARY_PATH HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen \
  KESTRUM_INFO_userSiteURL=http://127.0.0.1:1 KESTRUM_INFO_userSiteWebAPIURL=http://127.0.0.1:1 \
  "$usr/bin/kestrum-cloud" 2>"$work/program.log" &
program=$!
for ((i = 0; i < 600; i++)); do
  grep -q 'Tool Version' "$work/program.log" && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$program" 2>/dev/null
wait "$program"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -qF "Tool Version : $version" "$work/program.log" || fail "the program logged no \"Tool Version : $version\""
! grep -q 'Failed:Bundle' "$work/program.log" || fail "the program missed its bundle: $(grep 'Failed:Bundle' "$work/program.log")"
((failures == 0)) || { echo "--- the program's log:"; cat "$work/program.log"; }

echo "$failures failure(s)"
((failures == 0))
