#!/usr/bin/env bash
# Starts parloo-sim on loopback and the client against it, in a throw-away configuration.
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
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$DEMO"' EXIT
export XDG_CONFIG_HOME=$DEMO/config XDG_DATA_HOME=$DEMO/data
mkdir -p "$XDG_CONFIG_HOME/Parloo for Facebook"
"$BIN/parloo-sim" --endpoints-out "$XDG_CONFIG_HOME/Parloo for Facebook/endpoints.ini" &
for _ in $(seq 50); do [ -s "$XDG_CONFIG_HOME/Parloo for Facebook/endpoints.ini" ] && break; sleep 0.1; done
echo "parloo-sim is running; sign in with the demo account it printed."
"$BIN/parloo"
