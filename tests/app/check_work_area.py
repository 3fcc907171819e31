#!/usr/bin/python3
"""The program on one of ten screens, small or scaled, under a window manager
(openbox) and with a desktop panel (tint2) where the screen has one, on a
private X server, session bus and sound server, all started here and stopped
again. The window's frame, title bar included, lies inside the work area the
desktop reports, and Start, which has the focus, is in view as it opens.
Where the layout fits, the window keeps the layout's size; where it fits at
80 % of its size or more, the form is drawn whole at the largest size that
fits, unscrolled; where it does not, the window takes the work area, the
controls keep their size and the view of them scrolls: the user scrolls away
from Start and back to it with the wheel (Shift with it across), clicks it
and the sound plays. While it plays, the wheel over each slider that shows
and over the window's middle scrolls the form and leaves the tone as it was,
unless the slider has the focus; on a form that does not scroll, the slider
under the pointer takes the wheel. Tab brings each control it reaches into
view. The About window lies inside the work area too, centred on the
display where it lies inside the work area there.

Usage: check_work_area.py <program> <screen> [<picture>]
with <screen> a name from SCREENS; <picture>, when given, receives a picture
of the whole screen as the window opens."""

import collections
import os
import subprocess
import sys
import tempfile

from desktop_session import Processes, start_desktop, start_window_manager, wait_for

# How the form shows on a screen: at the layout's size, whole and smaller, or
# at the layout's size scrolling.
LAYOUT_SIZE, SMALLER, SCROLLS = "at the layout's size", "whole and smaller", "scrolling"
# A panel that comes late starts once the window is open, as one added to a
# running desktop does; `form` is how the form shows once it is there.
Screen = collections.namedtuple("Screen", "size panel_edge panel_height scale form panel_late",
                                defaults=[False])
SCREENS = {
    "1920x1080-top-panel-100": Screen("1920x1080", "top", 32, 1, LAYOUT_SIZE),
    "1920x1080-top-panel-200": Screen("1920x1080", "top", 32, 2, SMALLER),
    "1366x768-top-panel-125": Screen("1366x768", "top", 32, 1.25, LAYOUT_SIZE),
    "1366x768-150": Screen("1366x768", None, 0, 1.5, SMALLER),
    "800x480-100": Screen("800x480", None, 0, 1, SMALLER),
    "1024x600-bottom-panel-100": Screen("1024x600", "bottom", 40, 1, SMALLER),
    "1024x768-150": Screen("1024x768", None, 0, 1.5, SMALLER),
    "1024x600-bottom-panel-late-100": Screen("1024x600", "bottom", 40, 1, SMALLER,
                                             panel_late=True),
    "1280x720-200": Screen("1280x720", None, 0, 2, SCROLLS),
    # Too small for the About window too.
    "640x480-200": Screen("640x480", None, 0, 2, SCROLLS),
}

# The layout's size of the window's client area, in the layout's pixels.
LAYOUT = (792, 566)
# The smallest fraction of the layout that the form is drawn at, whole.
SMALLEST_SCALE = 0.8
# The sliders, and the edits that show the tone they set.
SLIDERS = [f"{quantity} {side}" for quantity in ("Phase", "Frequency", "Volume")
           for side in ("Left", "Right")]
READOUTS = [f"{slider} in {unit}" for slider, unit in zip(
    SLIDERS, ["degrees", "degrees", "hertz", "hertz", "decibels", "decibels"])]
# The control Tab reaches last here, in the bottom row, where a view that
# opens at the top leaves it out of sight.
TAB_TARGET = "About"

Rect = collections.namedtuple("Rect", "x y width height")


def inside(inner, outer):
    return (outer.x <= inner.x and outer.y <= inner.y and
            inner.x + inner.width <= outer.x + outer.width and
            inner.y + inner.height <= outer.y + outer.height)


def xprop_numbers(*arguments):
    output = subprocess.run(["xprop", *arguments], capture_output=True, text=True).stdout
    _, _, values = output.partition("=")
    return [int(value) for value in values.split(",") if value.strip()]


def work_area():
    """The first desktop's work area as the window manager publishes it."""
    values = xprop_numbers("-root", "_NET_WORKAREA")
    return Rect(*values[:4]) if len(values) >= 4 else None


def wait_for_work_area(expected, what):
    try:
        return wait_for(lambda: work_area() == expected and expected, what)
    except AssertionError as error:
        raise AssertionError(f"{error}: the work area is {work_area()}") from None


def whole_screen(screen):
    """The work area of a screen with no panel, once the window manager reports it."""
    width, height = (int(side) for side in screen.size.split("x"))
    whole = Rect(0, 0, width, height)
    return wait_for_work_area(whole, f"openbox to give the whole screen {whole} as the work area")


def start_panel(processes, runtime, screen):
    """tint2 along the screen's edge, reserving its strip; the work area the
    window manager then reports, once it has shrunk by exactly that strip."""
    width, height = (int(side) for side in screen.size.split("x"))
    config = os.path.join(runtime, "tint2rc")
    with open(config, "w", encoding="utf-8") as file:
        file.write(f"panel_items = T\npanel_position = {screen.panel_edge} center horizontal\n"
                   f"panel_size = 100% {screen.panel_height}\nstrut_policy = follow_size\n")
    processes.start(["tint2", "-c", config], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    top = screen.panel_height if screen.panel_edge == "top" else 0
    expected = Rect(0, top, width, height - screen.panel_height)
    return wait_for_work_area(expected, f"openbox to leave tint2's {screen.panel_height}-pixel "
                              f"strip at the {screen.panel_edge} out of the work area {expected}")


def frame_of(window_id):
    """The window's frame on the screen: its client area as xwininfo gives it,
    grown by the frame extents the window manager sets."""
    info = dict(line.strip().split(":", 1) for line in subprocess.run(
        ["xwininfo", "-id", window_id], capture_output=True, text=True).stdout.splitlines()
                if ":" in line)
    extents = xprop_numbers("-id", window_id, "_NET_FRAME_EXTENTS")
    if len(extents) != 4:
        return None
    left, right, top, bottom = extents
    return Rect(int(info["Absolute upper-left X"]) - left,
                int(info["Absolute upper-left Y"]) - top,
                int(info["Width"]) + left + right, int(info["Height"]) + top + bottom), extents


def window_titled(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def framed_window(title):
    """The X window of that title, once openbox has given it a frame with a title bar."""
    window_id = wait_for(lambda: window_titled(title), f"the {title} window on the screen")
    wait_for(lambda: (frame_of(window_id) or (None, [0] * 4))[1][2] > 0,
             f"openbox to give the {title} window a title bar")
    return window_id


def centred(frame, area, scale):
    """Centred in the area, to the rounding of logical pixels: the program
    centres the frame with integer division, in logical pixels whose frame
    sides are rounded from the screen's."""
    def gaps(start, length, area_start, area_length):
        return abs((start - area_start) - (area_start + area_length - start - length))
    return (gaps(frame.x, frame.width, area.x, area.width) <= 3 * scale and
            gaps(frame.y, frame.height, area.y, area.height) <= 3 * scale)


def wait_inside_work_area(window_id, title, area, scale=None, centred_in=None):
    """The window's frame once it lies inside the work area, and centred in
    it when a scale is given (or in what `centred_in` gives for the frame,
    where that is not None): the window manager may show a window somewhere
    else first, for a moment, before the program's own place takes hold."""
    centred_in = centred_in or (lambda frame: area)

    def placed():
        frame, _ = frame_of(window_id)
        target = None if scale is None else centred_in(frame)
        return frame if inside(frame, area) and (
            target is None or centred(frame, target, scale)) else None
    try:
        return wait_for(placed, f"the {title} window inside the work area")
    except AssertionError:
        raise AssertionError(f"the {title} window's frame {frame_of(window_id)[0]} "
                             f"leaves the work area {area}"
                             f"{'' if scale is None else ' or is not centred where it belongs'}"
                             ) from None


def on_display_where_inside(display, area):
    """Where About belongs: centred on the display, where a frame of its size
    lies inside the work area there; elsewhere only inside the work area."""
    def centred_in(frame):
        there = Rect(display.x + (display.width - frame.width) // 2,
                     display.y + (display.height - frame.height) // 2, frame.width, frame.height)
        return display if inside(there, area) else None
    return centred_in


class Desktop:
    """The program's window as the accessibility bus shows it, in the
    window's logical pixels, and the mouse and keys of the X server, in the
    screen's pixels."""

    def __init__(self, scale):
        import pyatspi  # reaches the accessibility bus of the session bus set up before
        self.atspi = pyatspi
        self.scale = scale
        self.start = self.find("Start", pyatspi.ROLE_PUSH_BUTTON)
        # The form holds the controls at the layout's size; the view around it
        # is the part of it the window shows.
        self.form = self.start.parent
        self.view = self.form.parent
        self.sliders = {name: self.find(name, pyatspi.ROLE_SLIDER) for name in SLIDERS}
        self.readouts = [self.find(name, pyatspi.ROLE_TEXT) for name in READOUTS]

    def find(self, name, role):
        def search():
            desktop = self.atspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                application = desktop.getChildAtIndex(index)
                if application is not None and application.name == "Veltrane":
                    return self.atspi.findDescendant(application, lambda accessible: (
                        accessible.name == name and accessible.getRole() == role))
            return None
        return wait_for(search, f"{name!r} on the accessibility bus")

    def extents(self, accessible):
        box = accessible.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return Rect(box.x, box.y, box.width, box.height)

    def in_view(self, accessible):
        """Whole in the view, or as much of it as the view has room for; of a
        slider wider than the view, its whole height and the part of its width
        around its thumb, which the accessibility bus does not place (the
        offscreen tst_scrolledform checks the thumb itself)."""
        control, view = self.extents(accessible), self.extents(self.view)

        def shown(start, length, view_start, view_length):
            seen = min(start + length, view_start + view_length) - max(start, view_start)
            return seen == min(length, view_length)
        across = shown(control.x, control.width, view.x, view.width)
        if accessible.getRole() == self.atspi.ROLE_SLIDER and control.width > view.width:
            across = self.shown_part(accessible) is not None
        return across and shown(control.y, control.height, view.y, view.height)

    def scrolls(self):
        return not inside(self.extents(self.form), self.extents(self.view))

    def shown_part(self, accessible):
        """The part of the control that the view shows, None where it shows none."""
        control, view = self.extents(accessible), self.extents(self.view)
        left, top = max(control.x, view.x), max(control.y, view.y)
        right = min(control.x + control.width, view.x + view.width)
        bottom = min(control.y + control.height, view.y + view.height)
        return Rect(left, top, right - left, bottom - top) if right > left and bottom > top else None

    def tone(self):
        """The tone as the sliders and the edits beside them say it is."""
        return ([slider.queryValue().currentValue for slider in self.sliders.values()],
                [readout.queryText().getText(0, -1) for readout in self.readouts])

    def focused(self):
        """The control with the focus; the table's current cell keeps a
        focused state of its own, also once the table has lost the focus."""
        return self.atspi.findDescendant(self.form, lambda accessible: (
            accessible.getState().contains(self.atspi.STATE_FOCUSED) and
            accessible.getRole() != self.atspi.ROLE_TABLE_CELL))

    def scroll_bar(self, vertical):
        bars = self.atspi.findAllDescendants(self.view.parent, lambda accessible: (
            accessible.getRole() == self.atspi.ROLE_SCROLL_BAR and
            accessible.getState().contains(self.atspi.STATE_SHOWING)))
        for bar in bars:
            box = self.extents(bar)
            if (box.height > box.width) == vertical:
                return box
        return None

    def mouse_to(self, box):
        """xdotool's words that move the mouse to the middle of the box."""
        return ["mousemove", str(round((box.x + box.width / 2) * self.scale)),
                str(round((box.y + box.height / 2) * self.scale))]

    def wheel(self, box, button, shift=False):
        """A notch of the wheel with the mouse over the box."""
        held = ["keydown", "shift"] if shift else []
        released = ["keyup", "shift"] if shift else []
        subprocess.run(["xdotool", *self.mouse_to(box), *held, "click", button, *released],
                       check=True)

    def click(self, accessible):
        subprocess.run(["xdotool", *self.mouse_to(self.extents(accessible)), "click", "1"],
                       check=True)


def sound_streams():
    """The corked state of each stream playing to the sound server."""
    output = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True,
                            text=True).stdout
    return [line.split(":", 1)[1].strip() for line in output.splitlines()
            if line.strip().startswith("Corked:")]


def scroll_until(done, turn, what):
    """Turns the wheel, one notch at a time as a user does, until done()."""
    for _ in range(100):
        if done():
            return
        turn()
    raise AssertionError(f"the wheel did not bring {what}")


def check_start_in_view_at_first(desktop):
    focused = wait_for(desktop.focused, "a control with the focus")
    assert focused.name == "Start", f"{focused.name} has the focus as the window opens"
    try:
        wait_for(lambda: desktop.in_view(desktop.start), "Start in view")
    except AssertionError:
        raise AssertionError(f"Start, which has the focus, lies at {desktop.extents(desktop.start)}, "
                             f"out of the view {desktop.extents(desktop.view)}") from None


def shown_as(desktop):
    form = desktop.extents(desktop.form)
    if desktop.scrolls():
        return SCROLLS
    return LAYOUT_SIZE if (form.width, form.height) == LAYOUT else SMALLER


def check_size(desktop, frame, area, expected):
    """The layout's size where the window fits; whole, unscrolled and smaller,
    at the largest size that fits, where it fits at 80 % of it or more; else
    the work area's in the direction it lacks, the controls at the layout's
    size."""
    form, view = desktop.extents(desktop.form), desktop.extents(desktop.view)
    client = desktop.extents(desktop.view.parent.parent)
    shown = shown_as(desktop)
    assert shown == expected, f"the form is shown {shown}, at {form} in the view {view}"
    # The frame's sides are whole logical pixels (a side of one screen pixel
    # takes two at 200 %), and at a scale of a fraction the window keeps one
    # logical pixel free at each edge against the rounding.
    slack = 3 * desktop.scale
    if shown == LAYOUT_SIZE:
        assert (client.width, client.height) == LAYOUT, f"a window of {client} where it fits"
        return
    if shown == SMALLER:
        assert (form.x, form.y) == (view.x, view.y), f"the form at {form} is scrolled in {view}"
        # At 150 % the window system grants only even numbers of the
        # screen's pixels: the window may be two pixels larger than the form.
        assert 0 <= client.width - form.width <= 2 and 0 <= client.height - form.height <= 2, (
            f"a window of {client} for a form of {form}")
        scale = max(form.width / LAYOUT[0], form.height / LAYOUT[1])
        assert scale >= SMALLEST_SCALE, f"the form at {scale:.3f} of its size"
        # One logical pixel more for the form's own rounding.
        gaps = (area.width - frame.width, area.height - frame.height)
        assert min(gaps) <= slack + desktop.scale, (
            f"the frame {frame} leaves room for a larger form in the work area {area}")
        print(f"the form at {scale:.3f} of its size, {form.width} x {form.height}")
        return
    assert (form.width, form.height) == LAYOUT, f"the controls are shown at {form}"
    short = [(frame.height, area.height)] if LAYOUT[1] > client.height else []
    short += [(frame.width, area.width)] if LAYOUT[0] > client.width else []
    for taken, room in short:
        assert room - taken <= slack, f"the frame {frame} leaves room in the work area {area}"


def turn_wheel(desktop, box, button, shift, notches):
    """Notches of the wheel over the box; whether the form moved meanwhile."""
    before = desktop.extents(desktop.form)
    for _ in range(notches):
        desktop.wheel(box, button, shift)
    return wait_for(lambda: desktop.extents(desktop.form) != before, "the form to move") \
        if notches and can_scroll(desktop, button, shift, before) else False


def can_scroll(desktop, button, shift, form):
    """Whether a notch of that button can move the form from where it stands."""
    view = desktop.extents(desktop.view)
    if shift:
        start, length, view_start, view_length = form.x, form.width, view.x, view.width
    else:
        start, length, view_start, view_length = form.y, form.height, view.y, view.height
    towards_end = button == "5"
    return start + length > view_start + view_length if towards_end else start < view_start


def check_wheel_scrolls_the_form(desktop):
    """Over the window's middle and over each slider that shows, the wheel
    down and up, and with Shift across and back, moves the form and leaves
    the tone as it was; a slider that has the focus takes the wheel."""
    tone = desktop.tone()
    places = [("the window's middle", desktop.extents(desktop.view))]
    places += [(name, desktop.shown_part(slider)) for name, slider in desktop.sliders.items()
               if desktop.shown_part(slider) is not None]
    for what, box in places:
        for button, shift in (("5", False), ("4", False), ("5", True), ("4", True)):
            moved = turn_wheel(desktop, box, button, shift, 3)
            assert desktop.tone() == tone, (
                f"the wheel ({'Shift, ' if shift else ''}button {button}) over {what} changed "
                f"the tone from {tone} to {desktop.tone()}")
            print(f"the wheel ({'Shift, ' if shift else ''}button {button}) over {what}: "
                  f"{'the form moved' if moved else 'the form stood at its end'}, the tone kept")
    check_focused_slider_takes_the_wheel(desktop)


def check_focused_slider_takes_the_wheel(desktop):
    name, slider = "Phase Left", desktop.sliders["Phase Left"]
    slider.queryComponent().grabFocus()
    wait_for(lambda: desktop.focused() == slider, f"{name} to take the focus")
    wait_for(lambda: desktop.in_view(slider), f"{name}, which has the focus, in view")
    before = slider.queryValue().currentValue
    desktop.wheel(desktop.shown_part(slider), "4")
    wait_for(lambda: slider.queryValue().currentValue != before,
             f"the wheel to move {name}, which has the focus")


def check_wheel_moves_sliders(desktop):
    """On a form that does not scroll, the wheel over a slider moves it, and
    its edit follows; the form stays where it is."""
    form = desktop.extents(desktop.form)
    for index, (name, slider) in enumerate(desktop.sliders.items()):
        box = desktop.extents(slider)
        before = (slider.queryValue().currentValue, desktop.readouts[index].queryText().getText(0, -1))
        desktop.wheel(box, "4")
        moved = wait_for(lambda: slider.queryValue().currentValue != before[0] and (
            slider.queryValue().currentValue,
            desktop.readouts[index].queryText().getText(0, -1)), f"the wheel to move {name}")
        assert moved[1] != before[1], f"{name} moved to {moved[0]}, its edit still reads {moved[1]}"
        desktop.wheel(box, "5")
        wait_for(lambda: slider.queryValue().currentValue == before[0],
                 f"the wheel to move {name} back")
        print(f"the wheel over {name}: {before[0]} -> {moved[0]} -> {before[0]}")
    assert desktop.extents(desktop.form) == form, "the wheel moved a form that does not scroll"


def scroll_to_start(desktop):
    """Over the window's middle the wheel takes the view to the top, then
    back down to Start's row, and Shift with the wheel over the view brings
    Start across."""
    view = desktop.extents(desktop.view)
    scroll_until(lambda: desktop.extents(desktop.form).y == view.y,
                 lambda: desktop.wheel(view, "4"), "the top into view")
    scroll_until(lambda: desktop.extents(desktop.form).x == view.x,
                 lambda: desktop.wheel(view, "4", shift=True), "the left edge into view")
    assert not desktop.in_view(desktop.start), "Start in view at the top left"

    def row_in_view():
        start = desktop.extents(desktop.start)
        return start.y + start.height <= view.y + view.height
    scroll_until(row_in_view, lambda: desktop.wheel(view, "5"), "Start's row into view")
    scroll_until(lambda: desktop.in_view(desktop.start),
                 lambda: desktop.wheel(view, "5", shift=True), "Start across into view")


def check_start_plays(desktop):
    wait_for(lambda: sound_streams() == ["yes"], "the program's stream, ready and silent")
    if desktop.scrolls():
        scroll_to_start(desktop)
    assert desktop.in_view(desktop.start), "Start out of view"
    desktop.click(desktop.start)
    wait_for(lambda: sound_streams() == ["no"], "the sound to start after a click on Start")


def check_tab_brings_into_view(desktop, window_id):
    """From the top of the view, Tab walks on until it reaches the bottom row."""
    target = desktop.find(TAB_TARGET, desktop.atspi.ROLE_PUSH_BUTTON)
    if desktop.scrolls():
        scroll_until(lambda: desktop.extents(desktop.form).y == desktop.extents(desktop.view).y,
                     lambda: desktop.wheel(desktop.scroll_bar(True), "4"), "the top into view")
        assert not desktop.in_view(target), f"{TAB_TARGET} in view at the top"
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
    reached = []
    while not reached or reached[-1] != TAB_TARGET:
        before = desktop.focused()
        subprocess.run(["xdotool", "key", "Tab"], check=True)

        def moved_on():
            now = desktop.focused()
            return now if now != before else None
        focused = wait_for(moved_on, f"the focus to leave {before.name if before else None}")
        reached.append(focused.name)
        assert len(reached) <= 30, f"Tab never reached {TAB_TARGET}: {reached}"
        assert desktop.in_view(focused), (
            f"Tab left {focused.name} at {desktop.extents(focused)} out of the view "
            f"{desktop.extents(desktop.view)}")
    print(f"Tab brought into view: {reached}")


def check_about(area, screen):
    subprocess.run(["xdotool", "key", "space"], check=True)
    about = framed_window("About")
    width, height = (int(side) for side in screen.size.split("x"))
    frame = wait_inside_work_area(about, "About", area, screen.scale,
                                  on_display_where_inside(Rect(0, 0, width, height), area))
    print(f"About's frame {frame}")
    subprocess.run(["xdotool", "key", "Return"], check=True)
    wait_for(lambda: window_titled("About") is None, "the About window to close")


def run(program, screen, picture, processes, runtime):
    start_desktop(processes, runtime, screen.size)
    start_window_manager(processes)
    panel_first = screen.panel_edge is not None and not screen.panel_late
    area = start_panel(processes, runtime, screen) if panel_first else whole_screen(screen)
    processes.start([program], env=dict(os.environ, QT_QPA_PLATFORM="xcb",
                                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                        QT_SCALE_FACTOR=str(screen.scale)))
    window_id = framed_window("Veltrane")
    frame = wait_inside_work_area(window_id, "main", area, screen.scale)
    if screen.panel_late:
        area = start_panel(processes, runtime, screen)
        frame = wait_inside_work_area(window_id, "main", area)
    desktop = Desktop(screen.scale)
    check_start_in_view_at_first(desktop)
    print(f"work area {area}, the main window's frame {frame}, the form {shown_as(desktop)}")
    if picture:
        subprocess.run(["import", "-window", "root", picture], check=True)
    check_size(desktop, frame, area, screen.form)
    check_start_plays(desktop)
    if desktop.scrolls():
        check_wheel_scrolls_the_form(desktop)
    else:
        check_wheel_moves_sliders(desktop)
    check_tab_brings_into_view(desktop, window_id)
    check_about(area, screen)
    assert frame_of(window_id)[0] == frame, (
        f"the main window moved from {frame} to {frame_of(window_id)[0]}")


def main():
    program, name = sys.argv[1:3]
    picture = sys.argv[3] if len(sys.argv) > 3 else None
    processes = Processes()
    with tempfile.TemporaryDirectory(prefix="veltrane-screen.") as runtime:
        os.chmod(runtime, 0o700)
        try:
            run(program, SCREENS[name], picture, processes, runtime)
        finally:
            processes.stop_all()
    print(f"PASS: on {name} the windows lie inside the work area, the form is shown "
          f"{SCREENS[name].form}, Start is in view at first and plays, the wheel keeps the tone "
          "unless a slider has the focus or the form is whole, and Tab brings what it reaches "
          "into view")


if __name__ == "__main__":
    main()
