#!/usr/bin/python3
"""The program natively on Wayland on a small or scaled output, under weston's
desktop shell with its panel at the top, on a private compositor and sound
server started here and stopped again. The whole window, the title bar that
Qt draws included, lies on the output and below the panel, as weston reports
where it put it; where that room is smaller than the layout, the window is
smaller than the layout too, and its view scrolls. A program that cannot ask
the compositor for that room (started on a connection handed down to it, as
a compositor starts its own helpers, with no display name to connect to
again) lets the user make the window smaller, until it fits below the panel.

Usage: check_wayland_work_area.py <program> <screen> [<picture>]
with <screen> a name from SCREENS; <picture>, when given, receives a picture
of the whole output once the window lies in it."""

import collections
import glob
import os
import re
import shutil
import socket as sockets
import subprocess
import sys
import tempfile
import time

from check_wayland import start_servers
from desktop_session import Processes, wait_for

# Output sizes in logical pixels: at scale 2, 960 x 540 is a 1920 x 1080 screen.
Screen = collections.namedtuple("Screen", "size scale handed_down", defaults=[False])
SCREENS = {
    "1024x600": Screen("1024x600", 1),
    "800x480": Screen("800x480", 1),
    "1920x1080-200": Screen("960x540", 2),
    "1024x600-handed-down": Screen("1024x600", 1, handed_down=True),
}

Rect = collections.namedtuple("Rect", "x y width height")


def inside(inner, outer):
    return (outer.x <= inner.x and outer.y <= inner.y and
            inner.x + inner.width <= outer.x + outer.width and
            inner.y + inner.height <= outer.y + outer.height)


def scene_graph():
    return subprocess.run(["weston-debug", "scene-graph"], capture_output=True, text=True,
                          timeout=10).stdout


def view_rect(text):
    """The first "position: (x, y) -> (x2, y2)" in the text, as a rectangle."""
    found = re.search(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)", text)
    if not found:
        return None
    x, y, right, bottom = (int(number) for number in found.groups())
    return Rect(x, y, right - x, bottom - y)


def view_of(graph, description):
    """Where the view whose heading line matches the description lies, in
    logical pixels. weston 16 numbers a view by its client, surface and
    view ("View 2-1-1"), older ones by one number."""
    found = re.search(r"View [\d-]+ \([^\n]*" + description + r"[^\n]*\n(\s+position:[^\n]*)", graph)
    return view_rect(found.group(1)) if found else None


def work_area(graph):
    """The output less the panel weston's desktop shell drew along its top."""
    output = view_rect(graph.partition("Output 0")[2])
    panel = view_of(graph, "panel for output")
    if output is None or panel is None or panel.width != output.width or panel.y != output.y:
        return None
    return Rect(output.x, output.y + panel.height, output.width, output.height - panel.height)


class Window:
    """The program's main window as it tells the compositor (its window
    geometry: the client area and Qt's title bar and borders) and where the
    compositor put its surface."""

    def __init__(self, pid, protocol):
        self.pid, self.protocol = pid, protocol

    def last_sent(self, request):
        """The numbers of the main window's last request of that name: its
        object is the first one that sends it."""
        with open(self.protocol, errors="replace") as log:
            sent = re.findall(r"(?:xdg_surface|xdg_toplevel)[@#](\d+)\." + request +
                              r"\(([-\d, ]*)\)", log.read())
        main = [each[1] for each in sent if each[0] == sent[0][0]]
        return [int(number) for number in main[-1].split(",")] if main else None

    def geometry(self):
        sent = self.last_sent("set_window_geometry")
        return Rect(*sent) if sent else None

    def on_screen(self, graph):
        surface = view_of(graph, rf"role xdg_toplevel, PID {self.pid},[^\n]*'Veltrane'")
        geometry = self.geometry()
        if surface is None or geometry is None:
            return None
        return Rect(surface.x + geometry.x, surface.y + geometry.y, geometry.width,
                    geometry.height)


def check(program, screen, picture, processes, runtime):
    start_servers(processes, runtime, screen.size, screen.scale)
    area = wait_for(lambda: work_area(scene_graph()), "weston's panel on the output")
    protocol = os.path.join(runtime, "protocol.log")
    started = start_program(program, processes, protocol, screen.handed_down)
    window = Window(started.pid, protocol)
    if screen.handed_down:
        return check_smaller_by_hand(window, area)
    found = check_inside(window, area)
    if picture:
        shots = os.path.join(runtime, "shots")
        os.mkdir(shots)
        subprocess.run(["weston-screenshooter"], cwd=shots, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(sorted(glob.glob(os.path.join(shots, "*.png")))[-1], picture)
    return found


def check_inside(window, area):
    """The whole window lies inside the work area, and stays there: no later
    fit moves or grows it out."""
    last = []

    def lies_inside():
        last[:] = [window.on_screen(scene_graph())]
        return last[0] is not None and inside(last[0], area)

    try:
        wait_for(lies_inside, "the whole window inside the work area")
        time.sleep(1)
        assert lies_inside(), "the window left the work area"
    except AssertionError as error:
        raise AssertionError(f"{error}; the work area is {area}, the window lies at {last}") from None
    return f"the window lies at {last[0]}, inside the work area {area}"


def start_program(program, processes, protocol, handed_down):
    environment = dict(os.environ, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client")
    handed = []
    if handed_down:
        connection = sockets.socket(sockets.AF_UNIX, sockets.SOCK_STREAM)
        connection.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"],
                                        environment.pop("WAYLAND_DISPLAY")))
        environment["WAYLAND_SOCKET"] = str(connection.fileno())
        handed = [connection.fileno()]
    with open(protocol, "w") as log:
        started = processes.start([program], stderr=log, stdout=subprocess.DEVNULL,
                                  env=environment, pass_fds=handed)
    if handed_down:
        connection.close()
    return started


def check_smaller_by_hand(window, area):
    """The window can be made as small as the work area, its frame included:
    the compositor keeps it between the client sizes it asks for."""
    def limits():
        smallest, largest = window.last_sent("set_min_size"), window.last_sent("set_max_size")
        return smallest != largest and smallest and largest and (smallest, largest)

    try:
        smallest, largest = wait_for(limits, "the window's smallest and largest size")
    except AssertionError as error:
        raise AssertionError(f"{error}: the window keeps the size "
                             f"{window.last_sent('set_max_size')}") from None
    outer = wait_for(window.geometry, "the window's geometry")
    frame = (outer.width - largest[0], outer.height - largest[1])
    fits = Rect(area.x, area.y, smallest[0] + frame[0], smallest[1] + frame[1])
    assert inside(fits, area), \
        f"the window cannot be made smaller than {fits}, the work area is {area}"
    return f"the window can be made as small as {fits}, inside the work area {area}"


def main():
    program, name = sys.argv[1], sys.argv[2]
    picture = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    processes = Processes()
    with tempfile.TemporaryDirectory(prefix="veltrane-wayland-area.") as runtime:
        os.chmod(runtime, 0o700)
        try:
            found = check(program, SCREENS[name], picture, processes, runtime)
        finally:
            processes.stop_all()
    print(f"PASS: on {name} {found}")


if __name__ == "__main__":
    main()
