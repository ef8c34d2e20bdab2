#!/usr/bin/env bash
# Builds the Debian package from the build tree, extracts it into a throw-away root, runs
# programs from there and checks its file list, its dependencies and lintian's verdict.
#   test_package.sh BUILD_DIR VERSION
set -euo pipefail
BUILD=$1 VERSION=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/expected-files.sh"

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
(cd "$BUILD" && cpack -G DEB -B "$TMP/out" >"$TMP/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$TMP/cpack.log")"
DEB=$TMP/out/parloo_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || fail "no package at $DEB: $(ls "$TMP/out")"

[ "$(dpkg-deb -f "$DEB" Package)" = parloo ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "package version"
depends=$(dpkg-deb -f "$DEB" Depends)
for lib in libc6 libqt6core6 libqt6widgets6 libcurl4 libqt6keychain1; do
  [[ $depends == *"$lib "* || $depends == *"$lib,"* || $depends == *"$lib" ]] ||
    fail "Depends lacks $lib: $depends"
done
# No maintainer scripts: the package installs plain files only.
dpkg-deb --ctrl-tarfile "$DEB" | tar -t | grep -Eq '(preinst|postinst|prerm|postrm)$' &&
  fail "the package has maintainer scripts"

# Everything lives under /usr; every expected file is there.
dpkg-deb -c "$DEB" | awk '{print $6}' >"$TMP/list"
grep -v '^\./usr/' "$TMP/list" | grep -vx '\./' && fail "files outside /usr: $(grep -v '^\./usr/' "$TMP/list")"
dpkg-deb -x "$DEB" "$TMP/root"
check_tree "$TMP/root/usr"

[ "$("$TMP/root/usr/bin/parloo-cli" --version)" = "parloo-cli $VERSION" ] || fail "parloo-cli --version"
"$TMP/root/usr/bin/parloo-sim" --help | grep -q '^usage: parloo-sim' || fail "parloo-sim --help"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$DEB" >"$TMP/lintian.log" 2>&1 || fail "lintian: $(cat "$TMP/lintian.log")"
  grep '^W:' "$TMP/lintian.log" || true
else
  fail "lintian is not installed (./dev setup installs it)"
fi
echo "package $DEB: files, dependencies, programs and lintian all good"
