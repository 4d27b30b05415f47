#!/usr/bin/env bash
# The installed menu entry: a valid desktop entry that handles tel: and callto: links and names
# the program by its full path, also under a prefix with a blank.
# Usage: desktop_entry_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/opt/pel mora"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
entry="$prefix/share/applications/vellicor.desktop"
desktop-file-validate "$entry"
grep -qx "Exec=\"$prefix/bin/vellicor\" %u" "$entry" || { echo "FAIL: $(grep ^Exec= "$entry")" >&2; exit 1; }
grep -qx "MimeType=x-scheme-handler/tel;x-scheme-handler/callto;" "$entry" || { echo "FAIL: no link types" >&2; exit 1; }
[ -x "$prefix/bin/vellicor" ] || { echo "FAIL: the program is not where Exec says" >&2; exit 1; }
echo PASS
