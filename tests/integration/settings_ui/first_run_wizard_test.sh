#!/usr/bin/env bash
# The first-run configuration wizard of a real phone on a private X display, driven from the
# keyboard as a user would: it shows before the log-on dialog; Escape and the message's OK end the
# phone with the wizard still requested; Return on every page stores the country and its codes and
# clears the request. Usage: first_run_wizard_test.sh VELLICOR PELMORA_REG
set -euo pipefail
vellicor=$(realpath "$1")
reg=$2
source "$(dirname "$0")/../../support/phone_shell_test.sh"

# A private X server without a window manager; it names its display once it takes clients.
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
# A new user whose first start asks for the wizard, with a stored country.
wizard_user() {
  new_user "$1"
  "$reg" set "$app\\Configuration" "Install Wizard" --dword 1
  "$reg" set "$app\\User Info" Country --string "United Kingdom"
}
shown() { xdotool search --onlyvisible --name "^$1\$"; }
# The window that has the keyboard is the one named.
focused() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }
key_to() { wait_for focused "$1" || fail "'$1' does not have the keyboard"; xdotool key "$2"; }
value() { "$reg" get "$app\\$1" "$2"; }
# What the window named shows, as a checksum; it changes when the window draws something else.
picture() { import -window "$(shown "$1" | head -1)" rgb:- 2>/dev/null | md5sum; }
repainted() { [ "$(picture "$1")" != "$2" ]; }
# On a failure, the windows on the screen tell where the phone was.
on_failure() { xdotool search --onlyvisible --name '' getwindowname %@ 2>/dev/null | sed 's/^/window: /' >&2 || true; }
title="Pelmora Internet Telephone"

# Escape on the wizard, then OK on the message: the phone ends, the wizard stays requested.
wizard_user cancel
start_phone
wait_for shown Configuration || fail "the wizard did not show"
if shown "$title" >/dev/null; then fail "the phone or its log-on dialog showed before the wizard"; fi
key_to Configuration Escape
wait_for shown "Configuration Wizard" || fail "no message after Escape"
key_to "Configuration Wizard" Return
wait_for bash -c "! kill -0 $phone" || fail "the phone did not end after the message"
[ "$(value Configuration "Install Wizard")" = 1 ] || fail "Install Wizard was cleared by a cancelled wizard"
[ "$(value "User Info" Country)" = "United Kingdom" ] || fail "a cancelled wizard changed the country"

# Return on every page: country, dialing rules, the three audio pages, completion.
wizard_user complete
start_phone
wait_for shown Configuration || fail "the wizard did not show"
for page in country "dialing rules" "audio introduction" microphone speaker; do
  before=$(picture Configuration)
  key_to Configuration Return
  wait_for repainted Configuration "$before" || fail "Return on the $page page showed no other page"
done
key_to Configuration Return
wait_for shown "$title" || fail "the log-on dialog did not follow the wizard"
if shown Configuration >/dev/null; then fail "the wizard is still open"; fi
[ "$(value Configuration "Install Wizard")" = 0 ] || fail "Install Wizard is not 0"
[ "$(value "User Info" Country)" = "United Kingdom" ] || fail "User Info\\Country is '$(value "User Info" Country)'"
for section in Telephony 'Telephony\Default'; do
  got="$(value "$section" "International Code")/$(value "$section" "National Code")/$(value "$section" "Country Code")"
  [ "$got" = "00/0/44" ] || fail "$section holds $got"
done
echo "PASS"
