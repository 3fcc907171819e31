# Starts a private PulseAudio server with one null sink, veltrane_test, for the
# test suite, and stops it again. Source this file, then start_private_pulse;
# stop_private_pulse runs from the caller's exit trap.
start_private_pulse() {
    PULSE_RUNTIME_DIR=$(mktemp -d /tmp/veltrane-pulse.XXXXXX)
    chmod 700 "$PULSE_RUNTIME_DIR"
    export XDG_RUNTIME_DIR="$PULSE_RUNTIME_DIR"
    export PULSE_SERVER="unix:$PULSE_RUNTIME_DIR/pulse/native"
    export PULSE_SINK=veltrane_test
    HOME="$PULSE_RUNTIME_DIR" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        -L module-native-protocol-unix -L "module-null-sink sink_name=veltrane_test" \
        -L module-always-sink >"$PULSE_RUNTIME_DIR/server.log" 2>&1 &
    PULSE_PID=$!
    local tries
    for tries in $(seq 100); do
        pactl info >/dev/null 2>&1 && return 0
        kill -0 "$PULSE_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "The private PulseAudio server did not start:" >&2
    cat "$PULSE_RUNTIME_DIR/server.log" >&2
    return 1
}

stop_private_pulse() {
    if [ -n "${PULSE_PID:-}" ]; then
        kill -CONT "$PULSE_PID" 2>/dev/null || true
        kill "$PULSE_PID" 2>/dev/null || true
        wait "$PULSE_PID" 2>/dev/null || true
        PULSE_PID=
    fi
    [ -n "${PULSE_RUNTIME_DIR:-}" ] && rm -rf "$PULSE_RUNTIME_DIR"
    PULSE_RUNTIME_DIR=
}
