# A private X server for the scripts that show the program's window
# (scripts/lib/private-x). Source this file; start_private_x starts one and
# exports DISPLAY once it listens; stop_private_x, from the caller's exit
# trap, ends it.

source "$(dirname "${BASH_SOURCE[0]}")/stop-process.sh"

# Usage: start_private_x [WIDTHxHEIGHT]
start_private_x() {
    local numberFile number=
    numberFile=$(mktemp /tmp/veltrane-x.XXXXXX) || return 1
    "$(dirname "${BASH_SOURCE[0]}")/private-x" "$@" >"$numberFile" 2>/dev/null &
    PRIVATE_X_PID=$!
    # The number comes once the server listens; nothing comes from one that ended.
    for _ in $(seq 100); do
        if read -r number <"$numberFile"; then break; fi
        number=
        alive "$PRIVATE_X_PID" || break
        sleep 0.1
    done
    rm -f "$numberFile"
    if [ -z "$number" ]; then
        echo "The private X server (Xvfb) ended, or gave no display number within 10 seconds." >&2
        stop_private_x
        return 1
    fi
    export DISPLAY=":$number"
}

stop_private_x() {
    [ -n "${PRIVATE_X_PID:-}" ] || return 0
    stop_process "$PRIVATE_X_PID"
    wait "$PRIVATE_X_PID" 2>/dev/null || true
    PRIVATE_X_PID=
}
