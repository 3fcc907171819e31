#!/bin/sh
# Runs before the sound tests: they play through the private server that
# scripts/lib/private-sound.sh starts and record its null sink, veltrane_test.
# Without that server they would play on the user's own server, out of the
# speakers, or fail far from the cause; this stops them first, with one line
# that says what to do, and asks no server but the private one.
# Usage: tests/support/check-private-sound.sh
set -u
# Usage: fail <what is missing>
fail() {
    echo "no private test sound server ($1): run the sound tests through scripts/test" \
        "(it starts one with scripts/lib/private-sound.sh)" >&2
    exit 1
}
[ -n "${VELTRANE_SOUND_SERVER:-}" ] || fail "VELTRANE_SOUND_SERVER is not set"
# Any other address may be the user's own server.
socket="unix:$VELTRANE_SOUND_SERVER/pulse/native"
[ "${PULSE_SERVER:-}" = "$socket" ] || fail "PULSE_SERVER is not $socket"
# PipeWire's own clients look for their socket in the runtime folder: any
# other folder may hold the user's own PipeWire.
runtime=${PIPEWIRE_RUNTIME_DIR:-${XDG_RUNTIME_DIR:-}}
[ "$runtime" = "$VELTRANE_SOUND_SERVER" ] ||
    fail "PipeWire's runtime folder is ${runtime:-not set}, not $VELTRANE_SOUND_SERVER"
[ -z "${PIPEWIRE_REMOTE:-}" ] || fail "PIPEWIRE_REMOTE names another socket"
command -v pactl >/dev/null || fail "pactl, of pulseaudio-utils, is not installed"
sinks=$(pactl list short sinks 2>/dev/null) || fail "nothing answers at $PULSE_SERVER"
printf '%s\n' "$sinks" | cut -f 2 | grep -qx veltrane_test || fail "$PULSE_SERVER has no sink veltrane_test"
