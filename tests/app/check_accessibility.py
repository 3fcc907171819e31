#!/usr/bin/python3
"""The program as a screen reader meets it: through the accessibility bus
(AT-SPI), on a private X server, session bus and sound server, all started
here and stopped again. The tree is a desktop window's: the window a frame,
active once it has the focus, with panels and a grouping in it, never frames
of their own, and each caption linked to the control it names. Every control
has a name that says its channel and quantity, unique in the window; the
hints stay as descriptions; each slider gives its value, range and step in
its readout's unit; Tab walks the controls in the layout's order, as the
screen reader announces them.

Usage: check_accessibility.py <program>"""

import math
import os
import subprocess
import sys
import tempfile

from desktop_session import Processes, start_desktop, wait_for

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
# The sliders and edits, each named by the caption above it: the caption's
# text for a slider, the edit's own name for the unit heading above an edit.
LABELLED = TAB_ORDER[1:13]
GROUP_CAPTION = "Lock Left and Right Channel"
# Each slider's AT-SPI value at start, in its readout's unit: current,
# minimum, maximum and the smallest step (a volume step is smallest at the top).
LOUDEST = 20 * math.log10(126)
SLIDER_VALUES = {
    "Phase Left": (0, 0, 360, 0.36), "Phase Right": (0, 0, 360, 0.36),
    "Frequency Left": (1000, 1, 20000, 1), "Frequency Right": (1000, 1, 20000, 1),
    "Volume Left": (20 * math.log10(63), 0, LOUDEST, LOUDEST - 20 * math.log10(125)),
    "Volume Right": (20 * math.log10(63), 0, LOUDEST, LOUDEST - 20 * math.log10(125)),
}
HINTS = {
    "Phase Left": "Phase Shift", "Phase Right in degrees": "Phase Shift",
    "Frequency Left": "Frequency Value", "Frequency Right in hertz": "Frequency Value",
    "Volume Right": "Amplitude (Math)",
}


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


def related(pyatspi, accessible, relation_type):
    """The accessibles that the accessible has the given relation to."""
    return [relation.getTarget(index) for relation in accessible.getRelationSet()
            if relation.getRelationType() == relation_type
            for index in range(relation.getNTargets())]


def check_tree(pyatspi, window):
    assert window.getRole() == pyatspi.ROLE_FRAME, f"the window is a {window.getRoleName()}"
    wait_for(lambda: window.getState().contains(pyatspi.STATE_ACTIVE),
             "the focused window to be active")
    inner_frames = [accessible for accessible in tree(window)
                    if accessible != window and accessible.getRole() == pyatspi.ROLE_FRAME]
    assert not inner_frames, f"frames inside the window: {len(inner_frames)}"
    # Qt 6.4 hands a grouping to AT-SPI as a panel, later ones as a grouping.
    groups = [accessible for accessible in tree(window) if accessible.name == GROUP_CAPTION and
              accessible.getRole() in (pyatspi.ROLE_PANEL, pyatspi.ROLE_GROUPING)]
    assert len(groups) == 1, f"groupings named {GROUP_CAPTION!r}: {len(groups)}"
    for name in LABELLED:
        control = next(accessible for accessible in tree(window) if accessible.name == name and
                       accessible.getState().contains(pyatspi.STATE_FOCUSABLE))
        assert control.parent.getRole() == pyatspi.ROLE_PANEL, (
            f"{name} lies in a {control.parent.getRoleName()}")
        labels = related(pyatspi, control, pyatspi.RELATION_LABELLED_BY)
        assert [label.name for label in labels] == [name], f"{name} labelled by {labels}"
        assert labels[0].getRole() == pyatspi.ROLE_LABEL, f"{name} labelled by a non-label"
        assert related(pyatspi, labels[0], pyatspi.RELATION_LABEL_FOR) == [control], (
            f"the label of {name} names no control")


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


def check_slider_values(pyatspi, window):
    for name, expected in SLIDER_VALUES.items():
        slider = next(accessible for accessible in tree(window) if accessible.name == name and
                      accessible.getRole() == pyatspi.ROLE_SLIDER)
        value = slider.queryValue()
        given = (value.currentValue, value.minimumValue, value.maximumValue,
                 value.minimumIncrement)
        assert all(math.isclose(a, b, abs_tol=1e-9) for a, b in zip(given, expected)), (
            f"{name} gives {given}, not {expected}")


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
    check_tree(pyatspi, window)
    check_names(pyatspi, window)
    check_slider_values(pyatspi, window)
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
    print("PASS: the window's tree is a desktop window's, every control is named, unique, "
          "and Tab reads them in the layout's order")


if __name__ == "__main__":
    main()
