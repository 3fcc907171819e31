#!/usr/bin/env python3
"""Gaps in the tone while the machine is busy: Veltrane's own stream against
PipeWire's own player, pw-cat, side by side in one run.

Both play the same block (bench_play writes it, pw-cat plays it from a WAV
file), each on a null sink of its own: Veltrane on the default sink
veltrane_test, pw-cat on a second one. Each sink's monitor is recorded by two
recorders at once, a PulseAudio-protocol one (parec, in 100 ms pieces, so that
it does not pull the graph to a shorter period) and PipeWire's own (pw-record
--target SINK). A recorder loses a period of its own now and then; a gap is
the sink's only when both of its recorders hear it at the same moment, and
gaps that follow each other within 0.1 s are one break of the tone, which is
what the bench counts. A gap is any stretch where a recording leaves the
block: silence, or the tone jumping to another place in the block. For each
gap the bench says how long it was, what filled it, and where the tone went
on: where it stopped (the player did not fill a period) or as if it had played
on (the period was filled and lost on its way). In each run both players'
real-time threads (a player without any: all its threads) share one CPU,
another one each run, so that a CPU the machine takes away for a while hits
both alike.

Run it on the private PipeWire server of scripts/lib/private-sound.sh, whose
graph is held at 1024 frames a period. A load command after the options runs
over and over, in a process group of its own, until the recordings end.

Usage: bench_gaps.py [--runs N] [--seconds S] BENCH_PLAY [LOAD-COMMAND ARGUMENT...]
"""

import argparse
import bisect
import fcntl
import functools
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave

RATE = 44100
FRAME = 2  # unsigned 8-bit stereo
BYTES_PER_SECOND = RATE * FRAME
BLOCK_SIZE = BYTES_PER_SECOND  # one second, as the program's loop
# The number that bench_play prints for SoundBackend::PipeWire.
PIPEWIRE_BACKEND = "1"
PROGRAM_SINK = "veltrane_test"
REFERENCE_SINK = "veltrane_reference"
# 64 frames of the block occur at one place in it only.
WINDOW = 128
# A stretch compared with the block at once: 50 ms.
STRETCH = 8820
# The players' streams settle before anything is recorded, and so do the
# recorders before their counted time begins.
SETTLE_SECONDS = 2.0
PIPE_SIZE = 1 << 20
# Two recorders hear the same gap within this time of each other: the
# PulseAudio recorder hears the sink a period (23 ms) after PipeWire's own,
# and a busy machine delays either.
SAME_MOMENT = 0.1
# A gap of a sink that begins this soon after the end of the one before is
# part of the same break of the tone: a stall of the graph may leave the tone for a period or two,
# come back for one, and leave it again.
BREAK = 0.1


class Recorder:
    """A recorder's process, its bytes and when each piece of them came."""

    def __init__(self, name, command):
        self.name = name
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        # Room for seconds of sound, so that a recorder never waits for this
        # bench to read on a busy machine.
        fcntl.fcntl(self.process.stdout.fileno(), fcntl.F_SETPIPE_SZ, PIPE_SIZE)
        self.data = bytearray()
        self.pieces = []  # (end of the piece in data, arrival)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        descriptor = self.process.stdout.fileno()
        while True:
            piece = os.read(descriptor, 65536)
            arrival = time.monotonic()
            if not piece:
                return
            with self.lock:
                self.data += piece
                self.pieces.append((len(self.data), arrival))

    def delivered(self):
        with self.lock:
            return len(self.data)

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join()
        return bytes(self.data)

    def time_of(self, index):
        """When the byte at index reached the recorder: each piece that came
        within a second after it bounds that moment by its arrival less the
        time the bytes between them took to play, and the earliest bound
        holds, so that a piece this bench read late does not move it."""
        first = bisect.bisect_right(self.pieces, (index, float("inf")))
        moment = float("inf")
        for end, arrival in self.pieces[first:]:
            moment = min(moment, arrival - (end - 1 - index) / BYTES_PER_SECOND)
            if end - index > BYTES_PER_SECOND:
                break
        return moment


def recorder_name(kind, sink):
    return f"gaps-{kind}-{sink}"


def pulse_recorder(sink):
    return Recorder("the PulseAudio recorder", [
        "parec", f"--device={sink}.monitor", f"--property=node.name={recorder_name('pulse', sink)}",
        "--format=u8", f"--rate={RATE}", "--channels=2", "--latency-msec=100", "--raw"])


@functools.cache
def raw_output_options():
    """What pw-record needs to write bare samples to its standard output: an
    older one (Debian 12's) writes them so by itself, a newer one (Debian
    13's) only in its RAW mode, and takes "-" for a sound file otherwise."""
    usage = subprocess.run(["pw-record", "--help"], capture_output=True, text=True)
    return ["--raw"] if "--raw" in usage.stdout + usage.stderr else []


def native_recorder(sink):
    # Without stream.capture.sink the session manager links a capture stream
    # whose target is a sink to the default sink's monitor instead.
    properties = f"{{ stream.capture.sink = true node.name = {recorder_name('native', sink)} }}"
    return Recorder("pw-record", [
        "pw-record", "--target", sink, "-P", properties, "--format", "u8", "--rate", str(RATE),
        "--channels", "2", "--latency", "100ms", *raw_output_options(), "-"])


class Departure:
    """Where a recording left the block and where it found it again."""

    def __init__(self, recording, start, end, expected, found):
        self.start = start
        self.frames = (end - start) // FRAME
        self.fill = recording[start:end]
        # How far the tone went on from where it would have stood had it
        # played on, in frames: 0 when it had, minus the gap's length when
        # it went on where it stopped.
        shift = (found - expected) % BLOCK_SIZE if found is not None else 0
        if shift > BLOCK_SIZE // 2:
            shift -= BLOCK_SIZE
        self.shift = shift // FRAME
        self.ends_recording = found is None

    def milliseconds(self):
        return 1000.0 * self.frames / RATE

    def describe(self):
        values = sorted(set(self.fill))
        if not values:
            fill = "no fill"
        elif len(values) == 1:
            fill = f"{self.frames} frames of {values[0]}"
        else:
            fill = f"{self.frames} frames of {len(values)} values ({values[0]}..{values[-1]})"
        if self.ends_recording:
            where = "the tone did not come back"
        elif self.shift == 0:
            where = "the tone went on as if it had played"
        elif self.shift == -self.frames:
            where = "the tone went on where it stopped"
        else:
            where = f"the tone went on {self.shift:+d} frames from where it would have stood"
        return f"{self.milliseconds():.1f} ms, {fill}, {where}"


def frame_start(index):
    return index - index % FRAME


def first_difference(left, right):
    for index, (a, b) in enumerate(zip(left, right)):
        if a != b:
            return index
    return min(len(left), len(right))


def run_end(recording, start, value):
    """The index of the first byte at or after start that is not value."""
    other = re.compile(b"[^" + re.escape(bytes([value])) + b"]").search(recording, start)
    return other.start() if other else len(recording)


def find_block(recording, position, doubled_block):
    """The first place at or after position where the recording plays the
    block, and the block's offset there; (end, None) when it never does."""
    end = frame_start(len(recording))
    while position + WINDOW <= end:
        window = recording[position:position + WINDOW]
        if window.count(window[0]) == WINDOW:
            # Silence or another constant: nothing of the block before its end.
            position = max(position + FRAME, frame_start(run_end(recording, position, window[0])))
            continue
        offset = doubled_block.find(window)
        while offset != -1 and offset % FRAME:
            offset = doubled_block.find(window, offset + 1)
        if offset != -1:
            return position, offset % BLOCK_SIZE
        position += FRAME
    return end, None


def departures(recording, block):
    """Every stretch where the recording leaves the block, from its start."""
    doubled_block = block + block
    end = frame_start(len(recording))
    found = []
    position, offset = find_block(recording, 0, doubled_block)
    if position > 0:
        found.append(Departure(recording, 0, position, offset, offset))
    while offset is not None and position < end:
        stretch = min(STRETCH, end - position)
        heard = recording[position:position + stretch]
        played = doubled_block[offset:offset + stretch]
        if heard == played:
            position += stretch
            offset = (offset + stretch) % BLOCK_SIZE
            continue
        left = frame_start(position + first_difference(heard, played))
        expected_then = (offset + left - position) % BLOCK_SIZE
        position, offset = find_block(recording, left, doubled_block)
        expected = (expected_then + position - left) % BLOCK_SIZE
        found.append(Departure(recording, left, position, expected, offset))
    return found


def gaps_heard(recorder, recording, block, counted_from, counted_until):
    """The recorder's departures that began within the counted time, each
    with the moment it was heard."""
    heard = []
    for departure in departures(recording, block):
        moment = recorder.time_of(departure.start)
        if counted_from <= moment <= counted_until:
            heard.append((moment, departure))
    return heard


def heard_by_both(first, second):
    """The gaps of the first recorder that the second heard at the same
    moment, each with the second's own view of it."""
    both = []
    for moment, departure in first:
        for other_moment, other in second:
            if abs(other_moment - moment) <= SAME_MOMENT:
                both.append((moment, departure, other))
                break
    return both


def write_wav(path, block, seconds):
    with wave.open(path, "wb") as file:
        file.setnchannels(2)
        file.setsampwidth(1)
        file.setframerate(RATE)
        file.writeframes(block * seconds)


def pactl(*arguments):
    return subprocess.run(["pactl", *arguments], check=True, capture_output=True,
                          text=True).stdout.strip()


class Load:
    """The load command, started again each time it ends, until stopped."""

    def __init__(self, command):
        self.command = command
        self.process = None
        self.starts = 0
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.runner = threading.Thread(target=self._run, daemon=True)
        self.runner.start()

    def _run(self):
        while not self.stopping.is_set():
            with self.lock:
                if self.stopping.is_set():
                    return
                self.process = subprocess.Popen(self.command, start_new_session=True,
                                                stdout=subprocess.DEVNULL,
                                                stderr=subprocess.DEVNULL)
                self.starts += 1
            self.process.wait()

    def stop(self):
        with self.lock:
            self.stopping.set()
            if self.process is not None and self.process.poll() is None:
                os.killpg(self.process.pid, signal.SIGTERM)
        self.runner.join()


def real_time_threads(pid):
    """Each thread of the process whose scheduling policy is not the ordinary
    one: (thread id, name, "FIFO/88")."""
    policies = {1: "FIFO", 2: "RR"}
    threads = []
    for task in sorted(os.listdir(f"/proc/{pid}/task")):
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as stat:
                line = stat.read()
        except OSError:
            continue
        name = line[line.index("(") + 1:line.rindex(")")]
        fields = line[line.rindex(")") + 2:].split()
        # rt_priority and policy are the 40th and 41st fields, 38th and 39th after the name.
        priority, policy = int(fields[37]), int(fields[38])
        if policy in policies:
            threads.append((int(task), name, f"{policies[policy]}/{priority}"))
    return threads


def scheduling_of(pid):
    """The process's real-time threads: "name FIFO/88"."""
    return ", ".join(f"{name} {policy}" for _, name, policy in real_time_threads(pid)) \
        or "no real-time thread"


def share_a_cpu(players, run):
    """Puts both players' real-time threads on one CPU, another one each run,
    and says where.

    A virtual CPU of a busy machine is now and then taken away for tens of
    milliseconds, and a real-time thread stays on the CPU it last ran on: a
    player whose thread happens to sit on such a CPU loses periods that the
    other one does not, whichever player it is. On a CPU of their own they
    meet the same stalls, and what differs between their counts is the
    players'. A player without a real-time thread (pw-cat on PipeWire 1.4,
    whose one ordinary thread does all its work) has all its threads held
    there: left free, the kernel moves them off a stalled CPU, where a
    real-time thread stays, and the counts would tell the kinds of thread
    apart rather than the players."""
    cpus = sorted(os.sched_getaffinity(0))
    cpu = cpus[(run - 1) % len(cpus)]
    held = []
    for name, pid in players.describe():
        threads = [thread for thread, _, _ in real_time_threads(pid)]
        kind = "real-time threads"
        if not threads:
            threads = [int(task) for task in os.listdir(f"/proc/{pid}/task")]
            kind = "threads"
        for thread in threads:
            os.sched_setaffinity(thread, {cpu})
        held.append(f"{name}'s {kind}")
    return f"{' and '.join(held)} on CPU {cpu}"


def pw_dump():
    return json.loads(subprocess.run(["pw-dump"], check=True, capture_output=True,
                                     text=True).stdout)


def graph_settings(objects):
    """What the settings hold the graph's period and rate at."""
    for item in objects:
        if item.get("type", "").endswith(":Metadata") and \
                (item.get("props") or {}).get("metadata.name") == "settings":
            entries = {entry.get("key"): entry.get("value") for entry in item.get("metadata") or []}
            return ", ".join(f"{key} {entries[key]}" for key in
                             ("clock.force-quantum", "clock.force-rate") if key in entries)
    return "no settings"


def node_of(pid, objects):
    """The properties of the PipeWire node that the process made, that bear
    on its periods and on the thread that fills them."""
    def props(item):
        return (item.get("info") or {}).get("props") or {}
    clients = {item["id"]: props(item) for item in objects
               if item.get("type", "").endswith(":Client")}
    for item in objects:
        client = clients.get(props(item).get("client.id"), {})
        if item.get("type", "").endswith(":Node") and \
                str(client.get("application.process.id")) == str(pid):
            # An async node (PipeWire 1.2 on) is heard a period later than a
            # synchronous one, and the graph does not wait for it.
            keys = ("node.latency", "node.rate", "node.lock-quantum", "node.force-quantum",
                    "node.async", "node.loop.name")
            values = {key: props(item)[key] for key in keys if key in props(item)}
            # As pw-dump writes them: true, not Python's True.
            return ", ".join(f"{key} {value if isinstance(value, str) else json.dumps(value)}"
                             for key, value in values.items()) or "no period or rate of its own"
    return "no node"


def links():
    """The pairs of nodes (output, input) that the graph links."""
    pairs = set()
    port = None
    listing = subprocess.run(["pw-link", "-l"], check=True, capture_output=True, text=True)
    for line in listing.stdout.splitlines():
        if not line.startswith(" "):
            port = line.split(":")[0]
        elif "|->" in line:
            pairs.add((port, line.split("|->")[1].strip().split(":")[0]))
    return pairs


def check_links():
    """Each player plays into its sink and each sink's recorders record it:
    the two sinks play the same block, so a recorder on the wrong one would
    not show in its recording."""
    wanted = {("Veltrane", PROGRAM_SINK), ("pw-cat", REFERENCE_SINK)}
    for sink in (PROGRAM_SINK, REFERENCE_SINK):
        wanted |= {(sink, recorder_name(kind, sink)) for kind in ("pulse", "native")}
    missing = wanted - links()
    if missing:
        raise RuntimeError("not linked: " + ", ".join(f"{a} to {b}" for a, b in sorted(missing)))


class Players:
    """Veltrane on the default sink and pw-cat on the reference sink."""

    def __init__(self, bench_play, folder, seconds):
        block_path = os.path.join(folder, "block.raw")
        self.program = subprocess.Popen([bench_play, block_path], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        backend = self.program.stdout.readline().strip()
        if backend != PIPEWIRE_BACKEND:
            self.program.stdin.close()
            self.program.wait()
            raise RuntimeError(f"Veltrane does not play on PipeWire's own stream (backend {backend or 'none'})")
        with open(block_path, "rb") as file:
            self.block = file.read()
        wav_path = os.path.join(folder, "block.wav")
        write_wav(wav_path, self.block, int(seconds + 4 * SETTLE_SECONDS) + 5)
        self.reference = subprocess.Popen(["pw-cat", "--playback", "--target", REFERENCE_SINK,
                                           wav_path], stderr=subprocess.DEVNULL)

    def describe(self):
        return [("Veltrane", self.program.pid), ("pw-cat", self.reference.pid)]

    def stop(self):
        playing = self.program.poll() is None and self.reference.poll() is None
        self.reference.terminate()
        self.reference.wait()
        self.program.stdin.close()
        self.program.wait()
        return playing


def wait_for_delivery(recorders):
    limit = time.monotonic() + 5
    while any(recorder.delivered() == 0 for recorder in recorders):
        if time.monotonic() > limit:
            raise RuntimeError("a recorder delivers nothing")
        time.sleep(0.05)


def record_run(players, seconds):
    """The gaps both recorders of each sink heard, by player."""
    recorders = {
        "Veltrane": (pulse_recorder(PROGRAM_SINK), native_recorder(PROGRAM_SINK)),
        "pw-cat": (pulse_recorder(REFERENCE_SINK), native_recorder(REFERENCE_SINK)),
    }
    everyone = [recorder for pair in recorders.values() for recorder in pair]
    try:
        wait_for_delivery(everyone)
        check_links()
        time.sleep(SETTLE_SECONDS)
        counted_from = time.monotonic()
        time.sleep(seconds)
        counted_until = time.monotonic()
        # The last counted bytes reach the PulseAudio recorder a piece later.
        time.sleep(0.5)
    finally:
        recordings = {recorder: recorder.stop() for recorder in everyone}
    results = {}
    for player, (pulse, native) in recorders.items():
        heard = {recorder: gaps_heard(recorder, recordings[recorder], players.block,
                                      counted_from, counted_until)
                 for recorder in (pulse, native)}
        both = [(moment - counted_from, departure, other) for moment, departure, other
                in heard_by_both(heard[native], heard[pulse])]
        results[player] = (both,
                           len(heard[pulse]), len(heard[native]))
        for recorder in (pulse, native):
            for moment, departure in heard[recorder]:
                print(f"  {player}, heard by {recorder.name} at {moment - counted_from:6.2f} s "
                      f"{departure.describe()}")
    return results


def breaks_of(both):
    """The gaps grouped into breaks of the tone: a gap that begins within
    BREAK of the end of the one before it belongs to that one's break. One
    stall of the graph may leave the tone once on one sink and twice on the
    other (a period of other sound, a period of the tone, a period of
    silence); it is one break on each."""
    def end(gap):
        moment, departure, _ = gap
        return moment + departure.milliseconds() / 1000

    breaks = []
    for gap in both:
        if breaks and gap[0] - end(breaks[-1][-1]) <= BREAK:
            breaks[-1].append(gap)
        else:
            breaks.append([gap])
    return breaks


def print_gaps(player, both, pulse_count, native_count):
    breaks = breaks_of(both)
    print(f"  {player}: {len(breaks)} breaks, {len(both)} gaps heard by both recorders "
          f"(the PulseAudio recorder heard {pulse_count}, pw-record {native_count})")
    for gaps in breaks:
        for number, (moment, native, pulse) in enumerate(gaps):
            line = f"    {'at' if number == 0 else '  then at'} {moment:6.2f} s {native.describe()}"
            if pulse.frames != native.frames:
                line += f" (the PulseAudio recorder: {pulse.milliseconds():.1f} ms)"
            print(line)


def measure(arguments, folder):
    totals = {"Veltrane": [], "pw-cat": []}
    for run in range(1, arguments.runs + 1):
        players = Players(arguments.bench_play, folder, arguments.seconds)
        try:
            time.sleep(SETTLE_SECONDS)
            if run == 1:
                objects = pw_dump()
                print(f"the graph: {graph_settings(objects)}")
                for name, pid in players.describe():
                    print(f"{name}: {scheduling_of(pid)}; its node: {node_of(pid, objects)}")
            placement = share_a_cpu(players, run)
            results = record_run(players, arguments.seconds)
        finally:
            played_on = players.stop()
        if not played_on:
            raise RuntimeError("a player ended before its recordings did")
        print(f"run {run} of {arguments.runs}, {arguments.seconds} s, "
              f"load average {os.getloadavg()[0]:.1f}, {placement}:")
        for player, (both, pulse_count, native_count) in results.items():
            print_gaps(player, both, pulse_count, native_count)
            totals[player] += [[native for _, native, _ in gaps] for gaps in breaks_of(both)]
        sys.stdout.flush()
    return totals


def print_totals(totals, arguments):
    print("breaks of the tone heard by both recorders of a sink in "
          f"{arguments.runs} x {arguments.seconds} s:")
    for player, breaks in totals.items():
        lengths = ", ".join(" + ".join(f"{gap.milliseconds():.1f}" for gap in gaps) + " ms"
                            for gaps in breaks)
        print(f"  {player}: {len(breaks)}" + (f" ({lengths})" if lengths else ""))
    met = len(totals["Veltrane"]) <= len(totals["pw-cat"])
    print("goal, Veltrane's count no higher than pw-cat's: " + ("met" if met else "NOT met"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("bench_play")
    parser.add_argument("load", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()

    module = pactl("load-module", "module-null-sink", f"sink_name={REFERENCE_SINK}",
                   f"rate={RATE}", "channels=2", "format=u8")
    load = Load(arguments.load) if arguments.load else None
    try:
        with tempfile.TemporaryDirectory(prefix="veltrane-gaps.") as folder:
            if load:
                print(f"the load, started again whenever it ends: {' '.join(arguments.load)}")
                time.sleep(3)
            print_totals(measure(arguments, folder), arguments)
    except RuntimeError as error:
        print(f"bench_gaps: {error}", file=sys.stderr)
        return 1
    finally:
        if load:
            load.stop()
            print(f"(the load began {load.starts} times)")
        pactl("unload-module", module)
    return 0


if __name__ == "__main__":
    sys.exit(main())
