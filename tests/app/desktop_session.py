"""What the tests that run the program itself on a private desktop share: the
processes they start and stop, a bounded wait, and a sound server of their
own, so that the program opens without a message."""

import os
import subprocess
import time

# A bound for what should come at once, for a loaded machine.
WAIT_S = 30


def wait_for(condition, what):
    """The first true value of condition(), asked again until WAIT_S ran out."""
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


class Processes:
    """Started processes, stopped in reverse order, also when a check fails."""

    def __init__(self):
        self.started = []

    def start(self, arguments, **options):
        process = subprocess.Popen(arguments, **options)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(WAIT_S)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def start_sound_server(processes, runtime):
    """A PulseAudio server with a null sink in the runtime folder, as PULSE_SERVER;
    like a desktop's, it remembers volumes, in that folder."""
    environment = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=runtime)
    environment.pop("PULSE_SERVER", None)
    processes.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "-L", "module-native-protocol-unix",
                     "-L", "module-null-sink sink_name=veltrane_test", "-L", "module-always-sink",
                     "-L", "module-stream-restore", "-L", "module-device-restore"],
                    env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = os.path.join(runtime, "pulse", "native")
    wait_for(lambda: os.path.exists(socket), "the sound server")
    os.environ["PULSE_SERVER"] = "unix:" + socket
