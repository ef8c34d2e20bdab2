#!/usr/bin/env bash
# cmake --install into a temporary prefix; the installed parloo-cli signs in against the
# installed parloo-sim and signs out again.
#   test_install.sh BUILD_DIR VERSION
set -euo pipefail
BUILD=$1 VERSION=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/expected-files.sh"

TMP=$(mktemp -d)
SIM_PID="" X_PID="" APP_PID=""
cleanup() {
  local pid
  for pid in $APP_PID $X_PID $SIM_PID; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$TMP"
}
trap cleanup EXIT
PREFIX=$TMP/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
check_tree "$PREFIX"

[ "$("$PREFIX/bin/parloo-cli" --version)" = "parloo-cli $VERSION" ] || fail "parloo-cli --version"
[ "$(env -u DISPLAY "$PREFIX/bin/parloo" --version)" = "parloo $VERSION" ] || fail "parloo --version"

# A home of its own: nothing of the user's is read or written.
export XDG_CONFIG_HOME=$TMP/config XDG_DATA_HOME=$TMP/data HOME=$TMP/home
mkdir -p "$TMP/home" "$TMP/cli"
chmod 700 "$TMP/home"
"$PREFIX/bin/parloo-sim" --hold 2 --endpoints-out "$TMP/cli/endpoints.ini" >"$TMP/sim.out" &
SIM_PID=$!

# wait_for FILE PATTERN: until the pattern shows in the file, for at most 60 seconds.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no '$2' in $1: $(cat "$1" 2>/dev/null)"
}
wait_for "$TMP/sim.out" "accounts:"

mkfifo "$TMP/in"
PARLOO_PASSWORD=demo "$PREFIX/bin/parloo-cli" --config-dir "$TMP/cli" --data-dir "$TMP/logs" \
  --json --email demo@example.com <"$TMP/in" >"$TMP/cli.out" 2>"$TMP/cli.err" &
CLI_PID=$!
exec 3>"$TMP/in"
wait_for "$TMP/cli.out" '"event":"SignedIn"'
wait_for "$TMP/cli.out" '"event":"BuddyListReady"'
echo /quit >&3
exec 3>&-
status=0
wait "$CLI_PID" || status=$?
[ "$status" = 0 ] || fail "parloo-cli ended with $status: $(cat "$TMP/cli.err")"

# The installed desktop program on an X server of its own: its windows carry the class of
# the desktop entry ("parloo") and the program's icon, read from the installed data.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$TMP/display" 2>/dev/null &
X_PID=$!
wait_for "$TMP/display" '[0-9]'
export DISPLAY=:$(cat "$TMP/display")
XDG_DATA_DIRS=$TMP/nothing XDG_RUNTIME_DIR=$TMP/home "$PREFIX/bin/parloo" >"$TMP/app.out" 2>&1 &
APP_PID=$!
window=""
for ((i = 0; i < 600; i++)); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/\("parloo" "parloo"\)/ {print $1; exit}')
  [ -n "$window" ] && break
  kill -0 "$APP_PID" 2>/dev/null || fail "parloo ended: $(cat "$TMP/app.out")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window of class parloo: $(xwininfo -root -tree)"
xprop -id "$window" _NET_WM_ICON | grep -q 'CARDINAL' || fail "the window has no icon"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
# The installed program starts without a word on the terminal.
[ ! -s "$TMP/app.out" ] || fail "parloo reported: $(cat "$TMP/app.out")"
echo "installed tree in a temporary prefix: files, entries, icons, a sign-in and the window all good"
