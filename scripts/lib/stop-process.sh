# Ending the processes a script started, by their ids. Source this file.

# A killed process may stay a zombie for as long as nobody reaps it.
alive() {
    local pid name state
    read -r pid name state _ 2>/dev/null <"/proc/$1/stat" || return 1
    [ "$state" != Z ]
}

# Usage: wait_gone <pid> <seconds>: true once the process has ended, false
# when it still runs after that long.
wait_gone() {
    local tenths=$(($2 * 10))
    while alive "$1"; do
        [ "$tenths" -gt 0 ] || return 1
        tenths=$((tenths - 1))
        sleep 0.1
    done
}

# Usage: ask_to_end <pid>: sends TERM, also to a process that was stopped.
ask_to_end() {
    kill -CONT "$1" 2>/dev/null || true
    kill -TERM "$1" 2>/dev/null || true
}

# Usage: end_after_grace <pid>: a process asked to end that has not within
# a short grace is killed. Fails only when even KILL does not end it.
end_after_grace() {
    wait_gone "$1" 5 && return 0
    echo "Process $1 ($(cat "/proc/$1/comm" 2>/dev/null)) ignored TERM for 5 seconds; killing it." >&2
    kill -KILL "$1" 2>/dev/null || true
    wait_gone "$1" 5
}

# Usage: stop_process <pid>
stop_process() {
    ask_to_end "$1"
    end_after_grace "$1"
}
