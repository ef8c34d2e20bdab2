#!/usr/bin/env bash
# Starts parloo-sim on loopback and the client against it, in a throw-away configuration:
# its own config and data folders, the demo account's e-mail already on the sign-in page.
set -euo pipefail
BUILD=$1
BIN=$BUILD/bin
missing=()
for p in parloo-sim parloo; do [ -x "$BIN/$p" ] || missing+=("$p"); done
if ((${#missing[@]})); then
  echo "The demo needs ${missing[*]}, not built yet."
  exit 1
fi
DEMO=$(mktemp -d)
SIM_PID=
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  rm -rf "$DEMO"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$DEMO/config XDG_DATA_HOME=$DEMO/data XDG_RUNTIME_DIR=$DEMO/run
mkdir -p "$XDG_CONFIG_HOME/Parloo for Facebook" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
CONF="$XDG_CONFIG_HOME/Parloo for Facebook"
"$BIN/parloo-sim" --endpoints-out "$CONF/endpoints.ini" > "$DEMO/sim.out" 2>&1 &
SIM_PID=$!
for _ in $(seq 100); do [ -s "$CONF/endpoints.ini" ] && break; sleep 0.1; done
if [ ! -s "$CONF/endpoints.ini" ]; then
  echo "parloo-sim did not start:"; cat "$DEMO/sim.out"; exit 1
fi
# The demo account is printed below (e-mail and password); its e-mail is already on the
# sign-in page. parloo-sim's update server offers the client's own version (parloo-sim
# --offer-version offers another), so the start shows its announcement (no update prompt) and
# then the main window with its banners. Nothing is kept between runs (the folders and the
# keyring are throw-away).
cat > "$CONF/registry.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Facebook Chat Client]
"Remember signin"=dword:00000001
"Email"="demo@example.com"

"ShowGroup"=dword:00000000
REG
cat "$DEMO/sim.out"
echo
echo "Sign in as demo@example.com with the password 'demo' (see the accounts above)."
# A private session bus with an unlocked keyring of its own, so that remembering the password
# neither asks for a keyring password nor touches the desktop's keyring. A password on standard
# input makes the daemon create and unlock a login keyring (an empty one creates nothing); it
# only guards this throw-away keyring under the demo's own data folder.
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  dbus-run-session -- sh -c 'printf "parloo-demo" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$0"' "$BIN/parloo"
else
  "$BIN/parloo"
fi
