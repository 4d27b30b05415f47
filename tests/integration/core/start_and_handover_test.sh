#!/usr/bin/env bash
# A plain start on empty settings, an installed start, and a second start handing its number to
# the running phone, also from a telephone link. Usage: start_and_handover_test.sh VELLICOR PELMORA_REG
set -euo pipefail
vellicor=$(realpath "$1")
reg=$2
source "$(dirname "$0")/../../support/phone_shell_test.sh"

export QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
phone_listening() { [ -n "$(find "$XDG_RUNTIME_DIR/Zephlin" -type s 2>/dev/null)" ]; }

# A plain start writes the serial and creates no Configuration key.
new_user plain
start_phone
wait_for "$reg" get "$app\\Version" Serial || fail "Version\\Serial was not written"
serial=$("$reg" get "$app\\Version" Serial)
[ "$serial" = "4.60.EN.000.500.004" ] || fail "Version\\Serial is '$serial'"
if "$reg" get "$app\\Configuration" "Install Wizard" >/dev/null 2>&1; then fail "Install Wizard was written"; fi
if "$reg" list "$app\\Configuration" >/dev/null 2>&1; then fail "a plain start created the Configuration key"; fi
wait_for phone_listening || fail "the phone does not take messages"

# A second start on a fresh installation makes the Call List key for its number.
timeout 10 "$vellicor" -N123 >>"$work/second.log" 2>&1 || fail "second start without Call List ended with $?"
fa=$("$reg" get "$app\\Call List" FA) || fail "the second start did not make Call List\\FA"
[ "$fa" = "123" ] || fail "FA is '$fa'"

# The number lands in FA and the second start ends at once.
begin=$(date +%s%N)
timeout 10 "$vellicor" -N00442079460000 >>"$work/second.log" 2>&1 || fail "second start ended with $?"
elapsed_ms=$(( ($(date +%s%N) - begin) / 1000000 ))
echo "second start ended after ${elapsed_ms} ms"
fa=$("$reg" get "$app\\Call List" FA) || fail "FA was not written"
[ "$fa" = "00442079460000" ] || fail "FA is '$fa'"
kill -0 "$phone" 2>/dev/null || fail "the running phone ended"
if "$reg" list "$app\\Configuration" >/dev/null 2>&1; then fail "the second start created the Configuration key"; fi

# A telephone link as the desktop passes it: only its number, normalised.
"$reg" set "$app\\Telephony" "International Code" --string 00
timeout 10 "$vellicor" 'tel:+44-20-7946-0001;phone-context=example' >>"$work/second.log" 2>&1 || fail "tel: second start ended with $?"
fa=$("$reg" get "$app\\Call List" FA)
[ "$fa" = "00442079460001" ] || fail "FA from the link is '$fa'"
kill -0 "$phone" 2>/dev/null || fail "the running phone ended"

# An installed user: the start records the program's path for the phone book.
new_user installed
"$reg" set "$app\\Configuration" "Install Wizard" --dword 0
start_phone
wait_for "$reg" get "$app\\Configuration" Path || fail "Configuration\\Path was not written"
path=$("$reg" get "$app\\Configuration" Path)
[ "$path" = "$vellicor" ] || fail "Configuration\\Path is '$path', not '$vellicor'"
echo "PASS"
