# A private X server (Xvfb) for the scripts that show the program's window.
# Source this file; start_private_x starts one on a display nobody else holds,
# exports DISPLAY and waits until it answers; stop_private_x, from the
# caller's exit trap, ends it.

start_private_x() {
    local number=99
    while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do
        number=$((number + 1))
    done
    export DISPLAY=":$number"
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    PRIVATE_X_PID=$!
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "The private X server on $DISPLAY did not answer within 5 seconds." >&2
    return 1
}

stop_private_x() {
    [ -n "${PRIVATE_X_PID:-}" ] || return 0
    kill "$PRIVATE_X_PID" 2>/dev/null || true
    wait "$PRIVATE_X_PID" 2>/dev/null || true
    PRIVATE_X_PID=
}
