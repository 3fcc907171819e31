#!/usr/bin/python3
"""The program heard through a real screen reader, as a blind user meets it:
Orca on the accessibility bus of a private session bus, under openbox on a
private X server (Orca speaks only about the active window, and only a window
manager makes a window active), with a private sound server, all started
here and stopped again. The keyboard drives the window; what Orca presented
is read from its log, waited for with a bound. Orca's words differ between
its versions; the checks wait for the words of the Orca in use.

Usage: check_screen_reader.py <program> <case>, the cases named in CASES."""

import collections
import os
import shutil
import subprocess
import sys
import tempfile
import time

from desktop_session import (Processes, ScreenReader, start_desktop, start_window_manager,
                             wait_for)

# A slider's value as the program says it, as Orca 43 writes the number
# itself (with as many decimals as the slider's step has), and where the
# value stands in the slider's range, which Orca 48 and later give as a share
# when the focus comes to it.
SliderValue = collections.namedtuple("SliderValue", "text number value minimum maximum",
                                     defaults=[None, None, None])
PHASE_0 = SliderValue("0 degrees", "0.0", 0, 0, 360)
FREQUENCY_1000 = SliderValue("1000 hertz", "1000", 1000, 1, 20000)
# Position 63 of 126: 35.9868... dB, of 42.0074... dB at 126.
VOLUME_63 = SliderValue("35.99 decibels", "35.99", 35.9868, 0, 42.0074)


class Orca43:
    """What Orca 43 says (Debian 12's, beside Qt 6.4). Qt 6.4 hands no
    announcement and no value text to the bus: the program's announcements
    reach Orca as notifications, which it speaks as sentences, and Orca writes
    a slider's value as a number. It ends what it says of a control with a
    period."""
    push_button = "push button"
    end = "."

    def button(self, name):
        return [f"{name} {self.push_button}{self.end}"]

    def slider(self, name, value):
        return [f"{name} slider {value.number}{self.end}"]

    @staticmethod
    def slider_line(name, value):
        """The slider's braille line once its value changed."""
        return f"{name} {value.number} slider"

    def edit(self, name, text):
        return [text, f"{name} text{self.end}"]

    def table(self, name, rows, columns):
        return [f"{name}{self.end}", f"table with {rows} rows {columns} columns{self.end}"]

    def check_box(self, name):
        return [f"{name} check box not checked{self.end}"]

    @staticmethod
    def announced(text):
        """An announcement of the program, spoken: a sentence."""
        return text if text.endswith(".") else f"{text}."

    def new_caption(self, caption):
        """The focused button's caption once it changed."""
        return self.announced(caption)

    def value_step(self, text):
        """A focused slider's value once it changed."""
        return self.announced(text)

    def about_window(self):
        """The About window's title and its name and version, read as it
        opens."""
        return f"About dialog Veltrane version 1.3{self.end}"

    def alert(self):
        """A message box's title, read as it appears."""
        return f"alert Veltrane{self.end}"

    def link(self, text):
        return f"{text} link{self.end}"

    def cell(self, heading, text):
        """A cell reached along a row: its column's heading and its text."""
        return f"{heading} column header {text}{self.end}"

    def table_place(self, column, columns, row, rows):
        """Where am I in a table."""
        return f"column {column} of {columns} row {row} of {rows}{self.end}"

    def first_move_in_row(self, cells):
        """What the first arrow along a table's row reads: the whole row, up
        to the cell it reaches."""
        return [f"{cell}{self.end}" for cell in cells]


class Orca48(Orca43):
    """What Orca 48 says (Debian 13's, beside Qt 6.8): "button" for a push
    button, an announcement as it is, a slider's value in the text the program
    gives for it, followed by its share of the range, and an edit's text with
    its selection, which Tab may or may not have made before Orca looks."""
    push_button = "button"

    def slider(self, name, value):
        return [f"{name} slider {value.text} {self.percent(value)} percent."]

    @staticmethod
    def percent(value):
        """The share of the range that Orca 48 gives: of the maximum."""
        return int(100 * value.value / value.maximum)

    @staticmethod
    def slider_line(name, value):
        return f"{name} {value.text} slider"

    def edit(self, name, text):
        return [f"{name} text{self.end}", (f"{text} selected{self.end}", f"{text}{self.end}")]

    def table(self, name, rows, columns):
        return [f"{name}{self.end}", f"table with {rows} rows {columns} columns {name}"]

    @staticmethod
    def announced(text):
        return text

    def new_caption(self, caption):
        return f"{caption} {self.push_button}{self.end}"

    def about_window(self):
        return "About dialog Veltrane version 1.3"

    def table_place(self, column, columns, row, rows):
        return f"column {column} of {columns} row {row} of {rows}"

    def first_move_in_row(self, cells):
        """The whole row, or only the cell reached: Orca 48 reads the row
        only where it had not yet taken in the table's current cell when the
        focus came to the table, which depends on how soon it did."""
        return super().first_move_in_row(cells)[-1:]


class Orca51(Orca48):
    """What Orca 51 says (beside Qt 6.11): Orca 48's words with no period of
    its own at their end but for a slider's, a slider's share of its range
    counted from its minimum, a focused button's new caption alone, and the
    table named once."""
    end = ""

    @staticmethod
    def percent(value):
        """The share of the range from its minimum, whole percents."""
        return int(100 * (value.value - value.minimum) / (value.maximum - value.minimum))

    def table(self, name, rows, columns):
        return [f"{name}", f"table with {rows} rows {columns} columns"]

    def new_caption(self, caption):
        return caption

    def alert(self):
        """A message box's title alone: its text comes as the program says it."""
        return "Veltrane"


def orca_in_use():
    """The words of the Orca that the checks start, by its version; one
    before 48 speaks as 43 does, one between 48 and 51 as 48 does."""
    from orca import orca_platform
    major = int(orca_platform.version.split(".")[0])
    return Orca51() if major >= 51 else Orca48() if major >= 48 else Orca43()


# The stops of the Tab walk from the Start button, in order: every control
# with its name, and what it is, which says what Orca says there.
TAB_WALK = [
    ("Phase Right", "slider", PHASE_0),
    ("Phase Right in degrees", "edit", "0"),
    ("Frequency Right", "slider", FREQUENCY_1000),
    ("Frequency Right in hertz", "edit", "1000"),
    ("Phase Left", "slider", PHASE_0),
    ("Phase Left in degrees", "edit", "0"),
    ("Frequency Left", "slider", FREQUENCY_1000),
    ("Frequency Left in hertz", "edit", "1000"),
    ("Volume Right", "slider", VOLUME_63),
    ("Volume Right in decibels", "edit", "35.9868109890716"),
    ("Volume Left", "slider", VOLUME_63),
    ("Volume Left in decibels", "edit", "35.9868109890716"),
    ("Data points", "table", 7, 5),
    ("About", "button"),
    ("Volume", "check_box"),
    ("Frequency", "check_box"),
    ("Capture Data Point to table", "button"),
    ("Clear table", "button"),
    ("Copy table to clipboard", "button"),
    ("Start", "button"),
]

# Keys on a slider, each with the value it leaves, spoken with its unit as it
# changes: the phase slider (1000 steps of 0.36 degrees, page step 2), the
# frequency slider in hertz and the volume slider in decibels to two decimals
# (position 62: 35.8478... dB).
SLIDER_KEYS = [
    ("Phase Right", [("Right", SliderValue("0.36 degrees", "0.4")),
                     ("Up", SliderValue("0.72 degrees", "0.7")),
                     ("Prior", SliderValue("1.44 degrees", "1.4")),
                     ("Next", SliderValue("0.72 degrees", "0.7")),
                     ("Left", SliderValue("0.36 degrees", "0.4")),
                     ("End", SliderValue("360 degrees", "360.0")),
                     ("Home", SliderValue("0 degrees", "0.0"))]),
    ("Frequency Left", [("Right", SliderValue("1001 hertz", "1001")),
                        ("End", SliderValue("20000 hertz", "20000"))]),
    ("Volume Right", [("Left", SliderValue("35.85 decibels", "35.85")),
                      ("Home", SliderValue("0 decibels", "0.00"))]),
]

# Long enough for a second utterance of the same change to follow the first.
REPEAT_S = 1.5


def tabs_to(name, start=None):
    """The Tab presses that take the focus from the control named start (the
    Start button when None) to the one named name, as the Tab walk has them;
    negative for presses of shift+Tab."""
    names = [stop[0] for stop in TAB_WALK]
    origin = -1 if start is None else names.index(start)
    return names.index(name) - origin


def tab_keys(name, start=None):
    count = tabs_to(name, start)
    return ["Tab"] * count if count >= 0 else ["shift+Tab"] * -count


class Session:
    """The program on the private desktop with Orca listening."""

    def __init__(self, program, processes, runtime, environment=None):
        if shutil.which("orca") is None:
            raise AssertionError("Orca is not installed (Debian package orca): nothing to listen with")
        self.says = orca_in_use()
        start_desktop(processes, runtime)
        start_window_manager(processes)
        self.reader = ScreenReader(processes)
        processes.start([program], env=dict(os.environ, QT_QPA_PLATFORM="xcb",
                                            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                            **(environment or {})))

    def stop_words(self, name):
        """What Orca says when the focus comes to the Tab walk's stop of that name."""
        _, kind, *details = next(stop for stop in TAB_WALK if stop[0] == name)
        return getattr(self.says, kind)(name, *details)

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
        """Waits until Orca has said each utterance, whole, since the last key.
        The program's announcements come as they are: never as a "notification"."""
        presented = self.reader.wait_for_speech(list(utterances))
        assert ("speech", "notification") not in presented, (
            f"Orca announced a notification: it presented {presented}")
        return presented

    def hears_once(self, utterance, words):
        """Waits until Orca has said the utterance, then a moment more: it said
        the words once only."""
        self.hears(utterance)
        time.sleep(REPEAT_S)
        presented = self.reader.presented()
        spoken = sum(text.count(words) for kind, text in presented if kind == "speech")
        assert spoken == 1, f"Orca said {words!r} {spoken} times: it presented {presented}"

    def hears_aloud(self, *utterances):
        """Waits until Orca has spoken each utterance, whatever its braille
        display showed already."""
        return self.reader.wait_for_speech(list(utterances), only="speech")

    def shows(self, *lines):
        """Waits until a braille display has shown each line since the last key."""
        return self.reader.wait_for_speech(list(lines), only="braille")

    def walks_to(self, name, start=None):
        """Tab or shift+Tab to the control, until Orca has said what it says there."""
        self.press(*tab_keys(name, start))
        self.hears(*self.stop_words(name))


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
    session.hears(*session.says.button("Start"))
    for name, *_ in TAB_WALK:
        session.press("Tab")
        presented = session.hears(*session.stop_words(name))
        print(f"{name!r} stop: {[text for kind, text in presented if kind == 'speech']}")


def check_slider_keys(session):
    """Each key speaks the slider's new value in its unit, and the slider's
    own line on a braille display shows it too."""
    session.hears(*session.says.button("Start"))
    stop = None
    for slider, keys in SLIDER_KEYS:
        session.walks_to(slider, stop)
        stop = slider
        for key, value in keys:
            session.press(key)
            session.hears(session.says.value_step(value.text))
            session.shows(session.says.slider_line(slider, value))


def check_start_stop(session):
    """Space on the button starts and stops the sound; Orca speaks the new
    caption once, and shows it on a braille display."""
    session.hears(*session.says.button("Start"))
    for caption in ["Stop", "Start", "Stop"]:
        pressed = time.monotonic()
        session.press("space")
        session.hears_once(session.says.new_caption(caption), caption)
        print(f"{caption!r} heard {time.monotonic() - pressed:.2f} s after the key")
        session.shows(caption)


def check_edit_changes(session):
    """Enter applies a typed value: in the phase edit as it was typed and in
    the volume edit as the volume slider's readout, heard once as the slider
    moves; a spin button steps the frequency, with the focus on its slider or
    on its edit."""
    import pyatspi
    session.hears(*session.says.button("Start"))
    session.walks_to("Phase Right in degrees")
    session.type("45")
    session.hears("Phase Right in degrees 45 $l")
    session.press("Return")
    session.hears_aloud("45")

    session.walks_to("Frequency Right", "Phase Right in degrees")
    session.click(find("Increase Frequency Right", pyatspi.ROLE_PUSH_BUTTON))
    session.hears(session.says.value_step("1001 hertz"))
    session.press("Tab")
    # After a click Orca may leave out the edit's name from its speech; the
    # focus walk checks that, here only the focus has to be there.
    session.hears("Frequency Right in hertz 1001 $l")
    session.click(find("Decrease Frequency Right", pyatspi.ROLE_PUSH_BUTTON))
    session.hears("1000")

    session.walks_to("Volume Right in decibels", "Frequency Right in hertz")
    session.type("20")
    session.press("Return")
    readout = find("Volume Right in decibels", pyatspi.ROLE_TEXT).queryText().getText(0, -1)
    session.hears_once(readout, readout)


def check_message_box(session):
    """Started without a sound server, the program says it cannot open the
    device; the box is read as it appears, its text aloud, and so is the one
    the Start button brings."""
    ok = session.says.button("OK")
    session.hears(session.says.alert(), *ok)
    session.hears_aloud("Can't open device.")
    session.press("Return")
    session.hears_aloud("Can't close device.", *ok)
    session.press("Return")
    session.hears(*session.says.button("Start"))
    session.press("space")
    session.hears(session.says.alert(), *ok)
    session.hears_aloud("Can't reset device.")


def check_about_window(session):
    """The About window read as it opens, its version once, its links, and
    its logo named by what it shows."""
    import pyatspi
    session.hears(*session.says.button("Start"))
    session.walks_to("About")
    session.press("space")
    session.hears_once(session.says.about_window(), "Veltrane version 1.3")
    session.hears(*session.says.button("OK"))
    logo = pyatspi.findDescendant(find("About", pyatspi.ROLE_DIALOG),
                                  lambda accessible: accessible.getRole() == pyatspi.ROLE_IMAGE)
    assert logo is not None and "Veltrane" in logo.name, f"the logo is named {logo and logo.name!r}"
    session.press("Tab")
    session.hears(session.says.link("https://veltrane.example"))
    session.press("Tab")
    session.hears(session.says.link("hi@veltrane.example"))


def check_table(session):
    """Data points captured, the arrow keys walk a row: a new row is read
    whole, a move along the row reads the column's heading and the cell, and
    where-am-I counts the rows from the first data point."""
    capture = "Capture Data Point to table"
    session.hears(*session.says.button("Start"))
    session.walks_to(capture)
    for row in (1, 2):
        session.press("space")
        session.hears(session.says.announced(f"Data point {row} captured."))
    session.walks_to("Data points", capture)
    session.press("Right")
    session.hears(*session.says.first_move_in_row(["1000", "35.9868109890716"]))
    session.press("Right")
    session.hears(session.says.cell("R Frequency", "1000"))
    session.press("Left")
    session.hears(session.says.cell("L Volume", "35.9868109890716"))
    session.press("Down")
    session.hears("2 row header L Volume column header")
    session.press("KP_Enter")
    session.hears(session.says.table_place(column=3, columns=5, row=2, rows=7))


def check_table_actions(session):
    """Capture, Copy and Clear each confirmed in the program's words, spoken
    and shown on a braille display."""
    capture, clear, copy = "Capture Data Point to table", "Clear table", "Copy table to clipboard"

    def confirms(text):
        session.hears(session.says.announced(text))
        session.shows(text)

    session.hears(*session.says.button("Start"))
    session.walks_to(capture)
    for row in (1, 2):
        session.press("space")
        confirms(f"Data point {row} captured.")
    session.walks_to(copy, capture)
    session.press("space")
    confirms("2 data points copied.")
    session.walks_to(clear, copy)
    session.press("space")
    confirms("Table cleared.")
    session.press(*tab_keys(capture, clear), "space")
    confirms("Data point 1 captured.")
    session.press(*tab_keys(copy, capture), "space")
    confirms("1 data point copied.")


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
