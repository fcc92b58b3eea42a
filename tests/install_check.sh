#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks one thing a desktop
# needs there:
#   files          the program, its decoding helper, desktop entry, metainfo and
#                  every icon in place
#   desktop-entry  desktop-file-validate passes on the desktop entry
#   metainfo       appstreamcli validate --no-net passes on the metainfo
# Usage: install_check.sh BUILD_DIR CHECK APP_ID. Exits 77, which CTest
# reports as skipped, when the validator a check needs is not installed.
set -euo pipefail

build=$1
check=$2
id=$3

skip_without() {
  if ! command -v "$1" >/dev/null; then
    echo "SKIP: $1 is not installed (Debian package $2; scripts/setup.sh installs it)"
    exit 77
  fi
}
case "$check" in
  desktop-entry) skip_without desktop-file-validate desktop-file-utils ;;
  metainfo) skip_without appstreamcli appstream ;;
esac

prefix=$(mktemp -d)
# cmake --install rewrites the build's install manifest, which a user's
# uninstall reads: keep the user's.
manifest="$build/install_manifest.txt"
saved=""
if [ -f "$manifest" ]; then
  saved=$(mktemp)
  cp "$manifest" "$saved"
fi
restore() {
  rm -rf "$prefix"
  if [ -n "$saved" ]; then mv "$saved" "$manifest"; else rm -f "$manifest"; fi
}
trap restore EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Width and height from a PNG's header.
png_size() {
  local w h
  w=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
  echo "${w}x${h}"
}

case "$check" in
  files)
    [ -x "$prefix/bin/quorvane" ] || fail "bin/quorvane is missing or not executable"
    # The program runs its decoding helper from beside itself.
    [ -x "$prefix/bin/quorvane-decode" ] || fail "bin/quorvane-decode is missing or not executable"
    for file in "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
                "share/icons/hicolor/scalable/apps/$id.svg"; do
      [ -s "$prefix/$file" ] || fail "$file is missing"
    done
    grep -q "<svg" "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is not SVG"
    for size in 16 32 48 64 128 256; do
      png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
      if [ ! -s "$png" ]; then
        fail "the ${size}x${size} icon is missing"
      elif [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
        fail "the ${size}x${size} icon is not a PNG"
      elif [ "$(png_size "$png")" != "${size}x${size}" ]; then
        fail "the ${size}x${size} icon is $(png_size "$png")"
      fi
    done
    ;;
  desktop-entry)
    # The validator exits 0 on warnings; a warning fails here too.
    status=0
    report=$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1) || status=$?
    [ -z "$report" ] || echo "$report"
    if [ "$status" -ne 0 ]; then
      fail "desktop-file-validate found errors"
    elif grep -qi "warning" <<<"$report"; then
      fail "desktop-file-validate warns"
    fi
    ;;
  metainfo)
    # Errors and warnings fail the validation; pedantic notes do not.
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
    ;;
  *)
    echo "unknown check: $check"
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "OK: $check"
