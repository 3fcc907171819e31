#!/usr/bin/python3
"""The program heard through a real screen reader, as a blind user meets it:
Orca on the accessibility bus of a private session bus, under openbox on a
private X server (Orca speaks only about the active window, and only a window
manager makes a window active), with a private sound server, all started
here and stopped again. The keyboard drives the window; what Orca presented
is read from its log, waited for with a bound.

Usage: check_screen_reader.py <program> <case>, the cases named in CASES."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from desktop_session import (Processes, ScreenReader, start_desktop, start_window_manager,
                             wait_for)

# What Orca says at each stop of the Tab walk from the Start button, in order:
# every control with its name, its role and its value. Orca writes a slider's
# value itself, with as many decimals as its step has.
TAB_WALK = [
    ["Phase Right slider 0.0."],
    ["0", "Phase Right in degrees text."],
    ["Frequency Right slider 1000."],
    ["1000", "Frequency Right in hertz text."],
    ["Phase Left slider 0.0."],
    ["0", "Phase Left in degrees text."],
    ["Frequency Left slider 1000."],
    ["1000", "Frequency Left in hertz text."],
    ["Volume Right slider 35.99."],
    ["35.9868109890716", "Volume Right in decibels text."],
    ["Volume Left slider 35.99."],
    ["35.9868109890716", "Volume Left in decibels text."],
    ["Data points.", "table with 7 rows 5 columns."],
    ["About push button."],
    ["Volume check box not checked."],
    ["Frequency check box not checked."],
    ["Capture Data Point to table push button."],
    ["Clear table push button."],
    ["Copy table to clipboard push button."],
    ["Start push button."],
]

# Keys on a slider, each with the value it leaves, spoken with its unit as it
# changes: the phase slider (1000 steps of 0.36 degrees, page step 2), the
# frequency slider in hertz and the volume slider in decibels to two decimals
# (position 62: 35.8478... dB).
SLIDER_KEYS = [
    ("Phase Right slider 0.0.", [("Right", "0.36 degrees."), ("Up", "0.72 degrees."),
                                 ("Prior", "1.44 degrees."), ("Next", "0.72 degrees."),
                                 ("Left", "0.36 degrees."), ("End", "360 degrees."),
                                 ("Home", "0 degrees.")]),
    ("Frequency Left slider 1000.", [("Right", "1001 hertz."), ("End", "20000 hertz.")]),
    ("Volume Right slider 35.99.", [("Left", "35.85 decibels."), ("Home", "0 decibels.")]),
]


def tabs_to(utterance, start=None):
    """The Tab presses that take the focus from the stop that ends with start
    (the Start button when None) to the one that ends with utterance, as the
    Tab walk has them; negative for presses of shift+Tab."""
    ends = [stop[-1] for stop in TAB_WALK]
    origin = -1 if start is None else ends.index(start)
    return ends.index(utterance) - origin


def tab_keys(utterance, start=None):
    count = tabs_to(utterance, start)
    return ["Tab"] * count if count >= 0 else ["shift+Tab"] * -count


class Session:
    """The program on the private desktop with Orca listening."""

    def __init__(self, program, processes, runtime, environment=None):
        if shutil.which("orca") is None:
            raise AssertionError("Orca is not installed (Debian package orca): nothing to listen with")
        start_desktop(processes, runtime)
        start_window_manager(processes)
        self.reader = ScreenReader(processes)
        processes.start([program], env=dict(os.environ, QT_QPA_PLATFORM="xcb",
                                            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                            **(environment or {})))

    def press(self, *keys):
        """Keys as the user presses them; what Orca says next is what they caused."""
        self.reader.mark()
        subprocess.run(["xdotool", "key", "--delay", "100", *keys], check=True)

    def type(self, text):
        self.reader.mark()
        subprocess.run(["xdotool", "type", "--delay", "100", text], check=True)

    def click(self, accessible):
        """A left click in the middle of the accessible's place on the screen."""
        import pyatspi
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.reader.mark()
        subprocess.run(["xdotool", "mousemove", str(extents.x + extents.width // 2),
                        str(extents.y + extents.height // 2), "click", "1"], check=True)

    def hears(self, *utterances):
        """Waits until Orca has said each utterance, whole, since the last key."""
        return self.reader.wait_for_speech(list(utterances))


def find(name, role=None):
    """The program's accessible of that name (and role, a pyatspi ROLE_ constant)."""
    import pyatspi  # reaches the accessibility bus of the session bus set above

    def search():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is None or application.name != "Veltrane":
                continue
            found = pyatspi.findDescendant(application, lambda accessible: (
                accessible.name == name and (role is None or accessible.getRole() == role)))
            if found is not None:
                return found
        return None
    return wait_for(search, f"{name!r} on the accessibility bus")


def check_tab_walk(session):
    session.hears("Start push button.")
    for stop in TAB_WALK:
        session.press("Tab")
        presented = session.hears(*stop)
        print(f"{stop[-1]!r} stop: {[text for kind, text in presented if kind == 'speech']}")


def check_slider_keys(session):
    session.hears("Start push button.")
    stop = None
    for slider, keys in SLIDER_KEYS:
        session.press(*tab_keys(slider, stop))
        session.hears(slider)
        stop = slider
        for key, value in keys:
            session.press(key)
            session.hears(value)


def check_start_stop(session):
    """Space on the button starts and stops the sound; Orca speaks the new caption."""
    session.hears("Start push button.")
    for caption in ["Stop.", "Start.", "Stop."]:
        pressed = time.monotonic()
        session.press("space")
        session.hears(caption)
        print(f"{caption!r} heard {time.monotonic() - pressed:.2f} s after the key")


def check_edit_changes(session):
    """Enter applies a typed value, in the phase edit as it was typed and in
    the volume edit as the volume slider's readout; a spin button steps the
    frequency, with the focus on its slider or on its edit."""
    import pyatspi
    session.hears("Start push button.")
    session.press(*tab_keys("Phase Right in degrees text."))
    session.hears("Phase Right in degrees text.")
    session.type("45")
    session.hears("Phase Right in degrees 45 $l")
    session.press("Return")
    session.hears("45")

    session.press(*tab_keys("Frequency Right slider 1000.", "Phase Right in degrees text."))
    session.hears("Frequency Right slider 1000.")
    session.click(find("Increase Frequency Right", pyatspi.ROLE_PUSH_BUTTON))
    session.hears("1001 hertz.")
    session.press("Tab")
    # After a click Orca may leave out the edit's name from its speech; the
    # focus walk checks that, here only the focus has to be there.
    session.hears("Frequency Right in hertz 1001 $l")
    session.click(find("Decrease Frequency Right", pyatspi.ROLE_PUSH_BUTTON))
    session.hears("1000")

    session.press(*tab_keys("Volume Right in decibels text.", "Frequency Right in hertz text."))
    session.hears("Volume Right in decibels text.")
    session.type("20")
    session.press("Return")
    readout = find("Volume Right in decibels", pyatspi.ROLE_TEXT).queryText()
    session.hears(readout.getText(0, -1))


def check_message_box(session):
    """Started without a sound server, the program says it cannot open the
    device; the box is read as it appears, and so is the one the Start button
    brings."""
    session.hears("alert Veltrane.", "Can't open device.", "OK push button.")
    session.press("Return")
    session.hears("Can't close device.", "OK push button.")
    session.press("Return")
    session.hears("Start push button.")
    session.press("space")
    session.hears("alert Veltrane.", "Can't reset device.", "OK push button.")


def check_about_window(session):
    """The About window read as it opens, its links, and its logo named by
    what it shows."""
    import pyatspi
    session.hears("Start push button.")
    session.press(*tab_keys("About push button."))
    session.hears("About push button.")
    session.press("space")
    session.hears("About dialog Veltrane v.1.3.", "OK push button.")
    logo = pyatspi.findDescendant(find("About", pyatspi.ROLE_DIALOG),
                                  lambda accessible: accessible.getRole() == pyatspi.ROLE_IMAGE)
    assert logo is not None and "Veltrane" in logo.name, f"the logo is named {logo and logo.name!r}"
    session.press("Tab")
    session.hears("https://veltrane.example link.")
    session.press("Tab")
    session.hears("hi@veltrane.example link.")


def check_table(session):
    """Data points captured, the arrow keys walk a row: a new row is read
    whole, a move along the row reads the column's heading and the cell, and
    where-am-I counts the rows from the first data point."""
    capture = "Capture Data Point to table push button."
    session.hears("Start push button.")
    session.press(*tab_keys(capture))
    session.hears(capture)
    session.press("space")
    session.hears("Data point 1 captured.")
    session.press("space")
    session.hears("Data point 2 captured.")
    table = next(stop for stop in TAB_WALK if stop[0] == "Data points.")
    session.press(*tab_keys(table[-1], capture))
    session.hears(*table)
    session.press("Right")
    session.hears("1000.", "35.9868109890716.")
    session.press("Right")
    session.hears("R Frequency column header 1000.")
    session.press("Left")
    session.hears("L Volume column header 35.9868109890716.")
    session.press("Down")
    session.hears("2 row header L Volume column header")
    session.press("KP_Enter")
    session.hears("column 3 of 5 row 2 of 7.")


def check_table_actions(session):
    """Capture, Copy and Clear each confirmed in the program's words."""
    capture, clear, copy = ("Capture Data Point to table push button.",
                            "Clear table push button.", "Copy table to clipboard push button.")
    session.hears("Start push button.")
    session.press(*tab_keys(capture))
    session.hears(capture)
    for row in (1, 2):
        session.press("space")
        session.hears(f"Data point {row} captured.")
    session.press(*tab_keys(copy, capture))
    session.hears(copy)
    session.press("space")
    session.hears("2 data points copied.")
    session.press(*tab_keys(clear, copy))
    session.hears(clear)
    session.press("space")
    session.hears("Table cleared.")
    session.press(*tab_keys(capture, clear), "space")
    session.hears("Data point 1 captured.")
    session.press(*tab_keys(copy, capture), "space")
    session.hears("1 data point copied.")


CASES = {
    "tab-walk": (check_tab_walk, {}),
    "slider-keys": (check_slider_keys, {}),
    "start-stop": (check_start_stop, {}),
    "edit-changes": (check_edit_changes, {}),
    "message-box": (check_message_box, {"PULSE_SERVER": "unix:/nonexistent",
                                        "PIPEWIRE_REMOTE": "/nonexistent"}),
    "about-window": (check_about_window, {}),
    "table": (check_table, {}),
    "table-actions": (check_table_actions, {}),
}


def main():
    program, case = sys.argv[1:3]
    check, environment = CASES[case]
    processes = Processes()
    with tempfile.TemporaryDirectory(prefix="veltrane-orca.") as runtime:
        os.chmod(runtime, 0o700)
        try:
            session = Session(program, processes, runtime, environment)
            try:
                check(session)
            finally:
                session.reader.stop()
        finally:
            processes.stop_all()
    print(f"PASS: {case}: Orca presented what the user needs to hear")


if __name__ == "__main__":
    main()
