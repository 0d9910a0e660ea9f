#!/usr/bin/env bash
# The two Debian packages as a Debian administrator meets them, checked with
# Debian's own tools, and installed into a scratch root (never into this
# machine's /etc or /usr):
#   lintian (no error, no warning), the file lists and permissions, the
#   version and dependencies, the desktop entry (desktop-file-validate), the
#   AppStream data (appstreamcli validate), the icons, the man page against
#   --help, the systemd units (systemd-analyze verify, and security at an
#   exposure of 2.0 or below), the maintainer scripts run by dpkg --root
#   (user, state folder, enabled units; removal and purge), and the installed
#   server started on its installed config with a test state folder: first
#   password, a login with the client's session code, a backup, a clean stop.
# usage: tests/packaging/check-packages.sh [BUILD_DIR]   (default build/release)
set -uo pipefail
cd "$(dirname "$0")/../.."
src=$PWD
build=$(cd "${1:-build/release}" && pwd)
packages=$src/build/packages
work=$(mktemp -d /tmp/vantorly-packages.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
# check NAME COMMAND...: runs the command, its output shown only when it fails.
check() {
  local name=$1
  shift
  if "$@" >"$work/log" 2>&1; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    sed 's/^/    /' "$work/log"
  fi
}

echo "== building the packages from $build"
if ! scripts/package.sh "$build" >"$work/package.log" 2>&1; then
  cat "$work/package.log"
  echo "0 passed, 1 failed"
  exit 1
fi
version=$(sed -n 's/^#define VANTORLY_PRODUCT_VERSION "\(.*\)"$/\1/p' "$build/src/shell/uBuildInfo.h")
client=$packages/vantorly_${version}_amd64.deb
server=$packages/vantorly-server_${version}_amd64.deb

# ---- the package files
check "both packages carry the version the program shows ($version)" \
  test "$(dpkg-deb -f "$client" Version) $(dpkg-deb -f "$server" Version)" = "$version $version"
check "lintian: no error, no warning" lintian --fail-on error,warning "$client" "$server"

# "mode owner path" of every entry, against the lists kept beside this script.
contents() { dpkg-deb --contents "$1" | awk '{ print $1, $2, $6 }'; }
check "vantorly: file list and permissions" diff -u "$src/tests/packaging/vantorly.contents" <(contents "$client")
check "vantorly-server: file list and permissions" \
  diff -u "$src/tests/packaging/vantorly-server.contents" <(contents "$server")
check "vantorly-server: the config file is a conffile" \
  bash -c "dpkg-deb --ctrl-tarfile '$server' | tar -xO ./conffiles | grep -qx /etc/vantorly/server.conf"
# Every dependency is a package of this system, found by dpkg-shlibdeps
# from the libraries the programs load (plus systemd for the server's user).
depends_ok() {
  local deps
  deps=$(dpkg-deb -f "$1" Depends)
  [ -n "$deps" ] || return 1
  for dep in $(echo "$deps" | sed 's/([^)]*)//g; s/,/ /g; s/|/ /g'); do
    dpkg-query -W -f='${Status}\n' "$dep" 2>/dev/null | grep -q "install ok installed" || { echo "not installed: $dep"; return 1; }
  done
  echo "$deps"
}
check "vantorly: dependencies computed from its libraries" depends_ok "$client"
check "vantorly-server: dependencies computed from its libraries" depends_ok "$server"
check "vantorly-server: no dependency on the widget libraries" \
  bash -c "! dpkg-deb -f '$server' Depends | grep -q -e libqt6gui -e libqt6widgets"

# ---- the client's desktop files
mkdir -p "$work/client"
dpkg-deb -x "$client" "$work/client"
share=$work/client/usr/share
check "desktop-file-validate" desktop-file-validate "$share/applications/vantorly.desktop"
check "desktop entry: name, generic name, category, command, icon" bash -c "
  f='$share/applications/vantorly.desktop'
  grep -qx 'GenericName=Job and stock management' \"\$f\" && grep -qx 'Categories=Office;' \"\$f\" &&
  grep -qx 'Exec=vantorly' \"\$f\" && grep -qx 'Icon=vantorly' \"\$f\" && grep -q '^Comment=.' \"\$f\""
check "appstreamcli validate" appstreamcli validate --no-net --strict "$share/metainfo/com.drelmont.vantorly.metainfo.xml"
check "AppStream release is the package version" \
  grep -q "<release version=\"$version\"" "$share/metainfo/com.drelmont.vantorly.metainfo.xml"
icons_ok() {
  for size in 16 22 24 32 48 64 128 256; do
    file "$share/icons/hicolor/${size}x${size}/apps/vantorly.png" | grep -q "PNG image data, $size x $size" ||
      { echo "no ${size}x${size} PNG"; return 1; }
  done
  grep -q '<svg' "$share/icons/hicolor/scalable/apps/vantorly.svg"
}
check "icons: SVG and PNG 16 to 256 of their sizes" icons_ok

# ---- scratch root: dpkg --root runs the maintainer scripts inside it
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# What this machine itself has: its users and groups, and whatever of the
# packages' files it holds (nothing, unless the packages are installed here).
host_state() {
  cat /etc/passwd /etc/group | md5sum
  stat -c '%n %s %Y' /usr/sbin/vantorly-server /usr/bin/vantorly /etc/vantorly/server.conf \
    /lib/systemd/system/vantorly-server.service /var/lib/vantorly 2>&1
}
host_before=$(host_state)
dpkg_root() {
  dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root \
    --log="$root/dpkg.log" "$@"
}
check "dpkg --root installs both packages" dpkg_root -i "$server" "$client"
check "system user vantorly made" \
  bash -c "grep -E '^vantorly:x:[0-9]{1,3}:[0-9]+:[^:]*:/var/lib/vantorly:/usr/sbin/nologin$' '$root/etc/passwd'"
state_ok() {
  local uid
  uid=$(awk -F: '$1 == "vantorly" { print $3 }' "$root/etc/passwd")
  for d in "$root/var/lib/vantorly" "$root/var/lib/vantorly/backups"; do
    [ "$(stat -c '%u %a' "$d")" = "$uid 750" ] || { stat -c '%n %u %a' "$d"; return 1; }
  done
}
check "state and backup folders owned by vantorly, mode 0750" state_ok
check "server and backup timer enabled" test -L "$root/etc/systemd/system/multi-user.target.wants/vantorly-server.service" \
  -a -L "$root/etc/systemd/system/timers.target.wants/vantorly-backup.timer"

# ---- the man page: every option of --help is described
bin=$root/usr/sbin/vantorly-server
man_ok() {
  local page
  page=$(zcat "$root/usr/share/man/man8/vantorly-server.8.gz")
  for option in $("$bin" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$(echo "$option" | sed 's/-/\\-/g')" <<<"$page" || { echo "not in the man page: $option"; return 1; }
  done
  LC_ALL=C.UTF-8 man --warnings -l -Tutf8 -Z "$root/usr/share/man/man8/vantorly-server.8.gz" 2>&1 >/dev/null | (! grep .)
}
check "man page vantorly-server(8): every option of --help, no groff warning" man_ok

# ---- the systemd units as installed
mkdir -p "$work/units"
for f in "$root"/lib/systemd/system/vantorly-*; do
  sed "s#/usr/sbin/vantorly-server#$bin#g" "$f" >"$work/units/$(basename "$f")"
done
check "systemd-analyze verify of the units" systemd-analyze verify --man=no "$work"/units/vantorly-*
for unit in vantorly-server.service vantorly-backup.service; do
  exposure=$(systemd-analyze security --offline=true "$root/lib/systemd/system/$unit" 2>/dev/null |
    sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
  check "$unit: systemd-analyze security exposure ${exposure:-?} (at most 2.0)" \
    systemd-analyze security --offline=true --threshold=20 "$root/lib/systemd/system/$unit"
done
check "the service runs as vantorly, reads the installed config, notifies" bash -c "
  u='$root/lib/systemd/system/vantorly-server.service'
  grep -qx 'Type=notify' \"\$u\" && grep -qx 'User=vantorly' \"\$u\" && grep -qx 'Restart=on-failure' \"\$u\" &&
  grep -qx 'StateDirectory=vantorly' \"\$u\" && grep -q '^ExecStart=/usr/sbin/vantorly-server --config /etc/vantorly/server.conf' \"\$u\""

# ---- the installed server on its installed config, a test state folder
conf=$root/etc/vantorly/server.conf
state=$work/state
mkdir -p "$state"
password="Package-Check-$$-Pass"
check "installed server: first password with --set-password admin" \
  bash -c "echo '$password' | '$bin' --config '$conf' --db '$state/vantorly.db' --set-password admin"
"$bin" --config "$conf" --db "$state/vantorly.db" --port 0 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=
for _ in $(seq 1 200); do
  port=$(sed -n 's/^vantorly-server listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
check "installed server listens on the config's address (127.0.0.1)" test -n "$port"
probe=$build/tests/packaging/vantorly_login_probe
check "a client logs in with the session code" bash -c "echo '$password' | '$probe' --server 127.0.0.1:$port admin"
check "a wrong password is refused" bash -c "echo 'not-$password' | '$probe' --server 127.0.0.1:$port admin; test \$? -eq 1"
check "installed server: backup into the backup folder" bash -c "
  '$bin' --config '$conf' --db '$state/vantorly.db' --backup '$state/backups/' &&
  ls '$state/backups/' | grep -qx 'vantorly-[0-9-]*\.db'"
stopped() {
  kill -TERM "$server_pid" && wait "$server_pid"
  local code=$?
  server_pid=
  cat "$work/server.err"
  [ "$code" -eq 0 ] && ! grep -qF "$password" "$work/server.out" "$work/server.err"
}
check "installed server stops cleanly on SIGTERM, no password in its log" stopped

# ---- removal keeps the data and the config; purge removes the config
check "dpkg --root removes both packages" dpkg_root -r vantorly vantorly-server
check "after removal: program gone, config and state kept" \
  test ! -e "$bin" -a -e "$conf" -a -d "$root/var/lib/vantorly"
check "dpkg --root purges the server" dpkg_root --purge vantorly-server
check "after purge: config gone, the workshop's data folder kept" test ! -e "$conf" -a -d "$root/var/lib/vantorly"
check "this machine's own users, groups and files untouched throughout" test "$(host_state)" = "$host_before"

echo "package checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
