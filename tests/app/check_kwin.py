#!/usr/bin/python3
"""The program under KDE Plasma's compositor, KWin, with Plasma's panel, on a
small, a scaled and a plain screen, natively on Wayland and under XWayland:
KWin, its session's helpers, a session bus and a sound server, all private
to the run, started here and stopped again. KWin draws the window's title
bar itself; the whole window, that title bar included, lies inside the room
KWin leaves beside the panel, as KWin's own scripting interface reports it.
Where the layout fits, the window keeps the layout's size, else the form is
drawn whole and smaller; Start has the focus, is in view, and pressing it
plays the sound.

Usage: check_kwin.py <program> <screen> <platform>
with <screen> a name from SCREENS and <platform> one of PLATFORMS."""

import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from check_work_area import (LAYOUT_SIZE, SMALLER, Desktop, Rect, check_size,
                             check_start_in_view_at_first, inside, shown_as, sound_streams)
from desktop_session import Processes, start_sound_server, wait_for

# Sizes in logical pixels, as KWin takes them: at scale 1.5, 853 x 533 is a
# 1280 x 800 screen.
Screen = collections.namedtuple("Screen", "width height scale form")
SCREENS = {
    "1024x600": Screen(1024, 600, 1, SMALLER),
    "1280x800-150": Screen(853, 533, 1.5, SMALLER),
    "1920x1080": Screen(1920, 1080, 1, LAYOUT_SIZE),
}
PLATFORMS = {"wayland": "wayland", "xwayland": "xcb"}

# What a session of Plasma needs, and the Debian packages that bring it.
KACTIVITYMANAGERD = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"
NEEDED = {"kwin_wayland": "kwin-wayland", "Xwayland": "xwayland",
          "plasmashell": "plasma-workspace", KACTIVITYMANAGERD: "kactivitymanagerd"}
# The panel and the desktop's layout come with plasma-desktop.
LAYOUT_PACKAGE_FILE = "/usr/share/plasma/look-and-feel/org.kde.breeze.desktop"


def check_installed():
    missing = sorted({package for program, package in NEEDED.items()
                      if shutil.which(program) is None and not os.access(program, os.X_OK)})
    if not os.path.isdir(LAYOUT_PACKAGE_FILE):
        missing.append("plasma-desktop")
    if missing:
        raise AssertionError(f"KDE Plasma is not installed: apt-get install {' '.join(missing)}")


class KWin:
    """KWin on a virtual output, asked about its windows through its
    scripting interface: a script's print() goes to KWin's error output."""

    def __init__(self, processes, runtime, screen):
        self.log = os.path.join(runtime, "kwin.log")
        self.runtime = runtime
        self.scripts = 0
        # The installed program carries file capabilities that a container
        # may refuse to grant; a copy carries none.
        program = os.path.join(runtime, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), program)
        self.socket = f"veltrane-kwin-{os.getpid()}"
        with open(self.log, "w") as log:
            self.process = processes.start(
                [program, "--virtual", "--width", str(screen.width), "--height",
                 str(screen.height), "--scale", str(screen.scale), "--xwayland",
                 "--socket", self.socket, "--no-lockscreen"], stdout=log, stderr=log)
        wait_for(lambda: os.path.exists(os.path.join(runtime, self.socket)), "KWin's socket")

    def x_display(self):
        """The display of the XWayland server that KWin started."""
        def started():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/stat") as stat:
                        parent = int(stat.read().rpartition(")")[2].split()[1])
                    with open(f"/proc/{pid}/cmdline", "rb") as line:
                        arguments = line.read().decode().split("\0")
                except (OSError, ValueError, IndexError):
                    continue
                if parent == self.process.pid and os.path.basename(arguments[0]) == "Xwayland":
                    return next((each for each in arguments if each.startswith(":")), None)
            return None
        return wait_for(started, "KWin's XWayland server")

    def answer(self, script):
        """What a script printed as TAG followed by a JSON value, once it has run."""
        self.scripts += 1
        name = f"veltrane-check-{self.scripts}"
        tag, marker = f"{name} ", f"{name} done"
        path = os.path.join(self.runtime, f"{name}.js")
        with open(path, "w") as file:
            file.write(f"const TAG = {json.dumps(tag)};\n{script}\nprint({json.dumps(marker)});\n")

        def call(method, *arguments):
            return subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin",
                                   "--object-path", "/Scripting", "--method",
                                   f"org.kde.kwin.Scripting.{method}", *arguments],
                                  capture_output=True, text=True, timeout=30)

        def printed():
            with open(self.log, errors="replace") as log:
                lines = [line.partition("js: ")[2].rstrip("\n") for line in log
                         if line.startswith("js: ")]
            return marker in lines and lines

        wait_for(lambda: call("loadScript", path, name).returncode == 0,
                 "KWin's scripting interface")
        try:
            call("start")
            lines = wait_for(printed, f"KWin to run {path}")
        finally:
            call("unloadScript", name)
        return [json.loads(line.removeprefix(tag)) for line in lines
                if line.startswith(tag) and line != marker]

    def windows(self):
        """Each window's frame, title bar included, and the room KWin gives
        a window maximized beside it, in logical pixels."""
        return self.answer(WINDOWS_SCRIPT)


# KWin 5 lists its windows as clients, KWin 6 as windows.
WINDOWS_SCRIPT = """
const rect = (r) => ({x: r.x, y: r.y, width: r.width, height: r.height});
const all = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of all)
    print(TAG + JSON.stringify({pid: w.pid, caption: w.caption, dock: w.dock,
        frame: rect(w.frameGeometry), room: rect(workspace.clientArea(KWin.MaximizeArea, w))}));
"""


def as_rect(told):
    return Rect(told["x"], told["y"], told["width"], told["height"])


def start_session(processes, runtime, screen):
    """A session bus, KWin, Plasma's panel beside it and the accessibility
    bus; the room beside the panel, once the panel takes its strip."""
    for folder in ("config", "data", "state", "cache"):
        os.mkdir(os.path.join(runtime, folder))
    os.environ.update(HOME=runtime, XDG_RUNTIME_DIR=runtime,
                      XDG_CONFIG_HOME=os.path.join(runtime, "config"),
                      XDG_DATA_HOME=os.path.join(runtime, "data"),
                      XDG_STATE_HOME=os.path.join(runtime, "state"),
                      XDG_CACHE_HOME=os.path.join(runtime, "cache"),
                      XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true")
    os.environ.pop("DISPLAY", None)
    bus = processes.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                           "--nopidfile"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    kwin = KWin(processes, runtime, screen)
    version = re.search(r"\d+", subprocess.run(["plasmashell", "--version"], capture_output=True,
                                               text=True).stdout)
    os.environ["KDE_SESSION_VERSION"] = version.group(0) if version else "5"
    session = dict(os.environ, WAYLAND_DISPLAY=kwin.socket, QT_QPA_PLATFORM="wayland")
    with open(os.path.join(runtime, "plasma.log"), "w") as log:
        processes.start([KACTIVITYMANAGERD], env=session, stdout=log, stderr=log)
        processes.start(["plasmashell"], env=session, stdout=log, stderr=log)
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                    "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"], check=True,
                   stdout=subprocess.DEVNULL)
    start_sound_server(processes, runtime)

    def panel_room():
        windows = kwin.windows()
        docks = [each for each in windows if each["dock"]]
        return docks and as_rect(docks[0]["room"]).height < screen.height and \
            as_rect(docks[0]["room"])
    room = wait_for(panel_room, "Plasma's panel to take its strip of the screen", 120)
    return kwin, room


def check_whole_in_room(kwin, pid, room):
    """The window's frame, title bar included, inside the room, and staying there."""
    last = []

    def lies_inside():
        ours = [each for each in kwin.windows() if each["pid"] == pid]
        last[:] = ours
        return ours and inside(as_rect(ours[0]["frame"]), as_rect(ours[0]["room"])) and \
            as_rect(ours[0]["frame"])
    try:
        wait_for(lies_inside, "the whole window inside the room beside the panel")
        time.sleep(1)
        frame = lies_inside()
        assert frame, "the window left the room beside the panel"
    except AssertionError as error:
        raise AssertionError(f"{error}; KWin gives a window {room} and shows the program's as "
                             f"{last}") from None
    return frame


def check_start_plays(desktop):
    wait_for(lambda: sound_streams() == ["yes"], "the program's stream, ready and silent")
    desktop.start.queryAction().doAction(0)
    wait_for(lambda: sound_streams() == ["no"], "the sound to start once Start is pressed")


def run(program, screen, platform, processes, runtime):
    check_installed()
    kwin, room = start_session(processes, runtime, screen)
    # A program of the session finds both displays, whichever it runs on.
    environment = dict(os.environ, QT_QPA_PLATFORM=PLATFORMS[platform],
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", WAYLAND_DISPLAY=kwin.socket,
                       DISPLAY=kwin.x_display())
    with open(os.path.join(runtime, "program.log"), "w") as log:
        started = processes.start([program], env=environment, stdout=log, stderr=log)
    frame = check_whole_in_room(kwin, started.pid, room)
    desktop = Desktop(screen.scale)
    check_start_in_view_at_first(desktop)
    print(f"KWin's room beside the panel {room}, the window's frame {frame}, "
          f"the form {shown_as(desktop)}")
    check_size(desktop, frame, room, screen.form)
    check_start_plays(desktop)


def main():
    program, name, platform = sys.argv[1:4]
    processes = Processes()
    with tempfile.TemporaryDirectory(prefix="veltrane-kwin.") as runtime:
        os.chmod(runtime, 0o700)
        try:
            run(program, SCREENS[name], platform, processes, runtime)
        finally:
            processes.stop_all()
    print(f"PASS: under KWin on {name} ({platform}) the whole window lies beside the panel, "
          f"the form is shown {SCREENS[name].form} and Start plays")


if __name__ == "__main__":
    main()
