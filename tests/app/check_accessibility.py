#!/usr/bin/python3
"""The program as a screen reader meets it: through the accessibility bus
(AT-SPI), on a private X server, session bus and sound server, all started
here and stopped again. Every control has a name that says its channel and
quantity, unique in the window; the hints stay as descriptions; Tab walks the
controls in the layout's order, as the screen reader announces them.

Usage: check_accessibility.py <program>"""

import os
import subprocess
import sys
import tempfile

from desktop_session import Processes, start_sound_server, wait_for

# Each control as a screen reader names it, in the order Tab reaches them.
TAB_ORDER = [
    "Start", "Phase Right", "Phase Right in degrees", "Frequency Right",
    "Frequency Right in hertz", "Phase Left", "Phase Left in degrees", "Frequency Left",
    "Frequency Left in hertz", "Volume Right", "Volume Right in decibels", "Volume Left",
    "Volume Left in decibels", "Data points", "About", "Volume", "Frequency",
    "Capture Data Point to table", "Clear table", "Copy table to clipboard",
]
SPIN_ARROWS = [f"{way} {quantity} {side}" for quantity in ("Frequency", "Volume")
               for side in ("Left", "Right") for way in ("Increase", "Decrease")]
HINTS = {
    "Phase Left": "Phase Shift", "Phase Right in degrees": "Phase Shift",
    "Frequency Left": "Frequency Value", "Frequency Right in hertz": "Frequency Value",
    "Volume Right": "Amplitude (Math)",
}


def free_display():
    """The first display number from 99 up that no running X server holds."""
    for number in range(99, 199):
        try:
            with open(f"/tmp/.X{number}-lock") as lock:
                pid = lock.read().strip()
        except FileNotFoundError:
            return number
        if not pid or not os.path.exists(f"/proc/{pid}"):
            return number
    raise AssertionError("no free display number")


def start_desktop(processes, runtime):
    """A private X server, a private session bus and the accessibility bus on it."""
    display = f":{free_display()}"
    processes.start(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                    stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = display
    wait_for(lambda: subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0,
             "Xvfb")
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ["HOME"] = runtime
    bus = processes.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                           "--nopidfile"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    start_sound_server(processes, runtime)


def tree(accessible):
    """The accessible and all below it, depth first."""
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from tree(child)


def find_window(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is None:
            continue
        for window in (application.getChildAtIndex(i) for i in range(application.childCount)):
            if window is not None and window.name == "Veltrane":
                return window
    return None


def check_names(pyatspi, window):
    controls = {}
    for accessible in tree(window):
        states = accessible.getState()
        # The table's cells are its items, read by their text; the hidden
        # mixer button is no control the user meets.
        if accessible.getRole() == pyatspi.ROLE_TABLE_CELL or not states.contains(
                pyatspi.STATE_SHOWING):
            continue
        if states.contains(pyatspi.STATE_FOCUSABLE) or accessible.name in SPIN_ARROWS:
            controls.setdefault(accessible.name, []).append(accessible)
    names = sorted(controls)
    assert names == sorted(TAB_ORDER + SPIN_ARROWS), f"controls named {names}"
    doubles = [name for name, found in controls.items() if len(found) > 1]
    assert not doubles, f"names given twice: {doubles}"
    for name, hint in HINTS.items():
        description = controls[name][0].description
        assert description == hint, f"{name} describes itself as {description!r}"


def focused_name(pyatspi, window):
    """The control with the focus; the table's current cell keeps a focused
    state of its own, also once the table has lost the focus."""
    for accessible in tree(window):
        if accessible.getState().contains(pyatspi.STATE_FOCUSED) and (
                accessible.getRole() != pyatspi.ROLE_TABLE_CELL):
            return accessible.name
    return None


def check_tab_order(pyatspi, window, window_id):
    heard = [wait_for(lambda: focused_name(pyatspi, window), "the first focus")]
    for _ in TAB_ORDER:
        before = heard[-1]
        subprocess.run(["xdotool", "key", "--window", window_id, "Tab"], check=True)
        heard.append(wait_for(lambda: (lambda now: now if now != before else None)(
            focused_name(pyatspi, window)), f"the focus to leave {before}"))
    assert heard == TAB_ORDER + TAB_ORDER[:1], f"Tab read {heard}"


def run(program, processes, runtime):
    start_desktop(processes, runtime)
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    processes.start([program], env=environment)
    import pyatspi  # reaches the accessibility bus of the session bus set above
    window = wait_for(lambda: find_window(pyatspi), "the program's window on the bus")
    window_id = wait_for(lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Veltrane$"],
        capture_output=True, text=True).stdout.split(), "the program's X window")[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
    check_names(pyatspi, window)
    check_tab_order(pyatspi, window, window_id)


def main():
    program = sys.argv[1]
    processes = Processes()
    with tempfile.TemporaryDirectory(prefix="veltrane-a11y.") as runtime:
        os.chmod(runtime, 0o700)
        try:
            run(program, processes, runtime)
        finally:
            processes.stop_all()
    print("PASS: every control is named, unique, and Tab reads them in the layout's order")


if __name__ == "__main__":
    main()
