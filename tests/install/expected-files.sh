# The files every installed tree holds, relative to its prefix (sourced by the tests).
EXPECTED_FILES=(
  bin/parloo bin/parloo-cli bin/parloo-sim lib/parloo/modules/parloo-sound.so
  share/parloo/Langs/English.lang share/parloo/Langs/French.lang
  share/parloo/Sounds/NewMessage.wav share/parloo/Sounds/SignIn.wav
  share/parloo/Emoticons/ref1.png share/parloo/Emoticons/ref23.png share/parloo/emot.bmp
  share/parloo/icons/parloo.png share/parloo/icons/splash.bmp
  share/parloo/icons/tray-signed-in.png share/parloo/icons/tray-signed-out.png
  share/applications/parloo.desktop
  share/metainfo/example.parloo.Parloo.metainfo.xml
  share/icons/hicolor/scalable/apps/parloo.svg
  share/icons/hicolor/22x22/status/parloo-signed-in.png
  share/icons/hicolor/22x22/status/parloo-signed-out.png
  share/man/man1/parloo.1.gz share/man/man1/parloo-cli.1.gz share/man/man1/parloo-sim.1.gz
  share/doc/parloo/copyright share/doc/parloo/changelog.gz
)
ICON_SIZES=(16 22 24 32 48 64 128 256)

# check_tree PREFIX: every expected file is there, icons exist at every size with the size in
# their name, the entries validate, and no data sits beside the installed programs.
check_tree() {
  local prefix=$1 f size
  for f in "${EXPECTED_FILES[@]}"; do
    [ -f "$prefix/$f" ] || fail "missing from the installed tree: $f"
  done
  for f in parloo parloo-cli parloo-sim; do
    [ -x "$prefix/bin/$f" ] || fail "not executable: bin/$f"
  done
  for size in "${ICON_SIZES[@]}"; do
    f=$prefix/share/icons/hicolor/${size}x${size}/apps/parloo.png
    [ -f "$f" ] || fail "no icon at ${size}x${size}"
    # PNG header: width and height are the big-endian words at bytes 16 and 20.
    [ "$(od -An --endian=big -tu4 -j16 -N8 "$f" | xargs)" = "$size $size" ] ||
      fail "the ${size}x${size} icon has another size"
  done
  [ ! -e "$prefix/bin/Langs" ] || fail "data installed beside the programs"
  desktop-file-validate "$prefix/share/applications/parloo.desktop" ||
    fail "the desktop entry does not validate"
  appstreamcli validate --no-net "$prefix/share/metainfo/example.parloo.Parloo.metainfo.xml" ||
    fail "the AppStream component does not validate"
  grep -qx 'Exec=parloo' "$prefix/share/applications/parloo.desktop" || fail "Exec is not parloo"
  grep -qx 'StartupWMClass=parloo' "$prefix/share/applications/parloo.desktop" ||
    fail "StartupWMClass is not parloo"
  for f in parloo parloo-cli parloo-sim; do
    gzip -dc "$prefix/share/man/man1/$f.1.gz" | grep -q "^\.SH NAME" || fail "bad manual page $f"
  done
}

fail() { echo "FAIL: $*" >&2; exit 1; }
