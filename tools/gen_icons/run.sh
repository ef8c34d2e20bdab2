#!/usr/bin/env bash
# Rebuilds data/icons and packaging/icons/hicolor from the drawing program beside this script.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$HERE/../../data/icons
HICOLOR=$HERE/../../packaging/icons/hicolor
BUILD=$(mktemp -d)
trap 'rm -rf "$BUILD"' EXIT
cmake -S "$HERE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD/gen_icons" "$OUT" "$HICOLOR"
