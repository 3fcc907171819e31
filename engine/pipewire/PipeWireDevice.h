// What the PipeWire backend keeps for one open device: a stream on PipeWire's
// own client library, run by a thread loop of its own, and the bounded waits
// on that loop that the calls share. Only the backend's own files include
// this.
//
// Threads. Three threads meet in a device:
// - the calling thread, which makes the five calls and the fills (the GUI
//   thread in the program);
// - the device's loop thread (pw_thread_loop), on which the core's and the
//   stream's events and the timers run, always with the loop's lock held;
// - the data thread of the device's context, on which the stream's process
//   callback copies each period out of the loop. It takes no lock, allocates
//   nothing and logs nothing: it meets the other two only in the atomics
//   marked below, and in the loop's bytes, which every thread reads and
//   writes through ReadToneByte and WriteToneByte (ToneBuffer.h).
// The calling thread takes the loop's lock (LoopLock) for everything it does
// with the device between the open and the close, except where a field says
// otherwise. ConnectPipeWireDevice and DisconnectPipeWireDevice are called
// without the lock and take it themselves; every other function of the
// backend but the process callback runs with it held. The backend's list of
// open devices (CheckedBackend.h) is the calling thread's alone. No wait
// for the daemon lasts longer than PipeWireDeadline::CallTimeout; an open
// waits up to LinkTimeout more for the session manager to link its stream.
#pragma once

#include <pipewire/pipewire.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/LoopCursor.h"
#include "engine/StreamProperties.h"
#include "engine/WaveOut.h"

// The sample format of a device, as the open call gave it.
struct PipeWireFormat {
    bool sixteenBits = false;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::size_t frameSize() const { return std::size_t{channels} * (sixteenBits ? 2u : 1u); }
};

struct PipeWireDevice final : WaveOutDevice {
    PipeWireDevice() = default;
    // A device whose close failed lives until the program ends; its threads
    // are stopped and its stream destroyed before the record goes away.
    ~PipeWireDevice();
    PipeWireDevice(const PipeWireDevice&) = delete;
    PipeWireDevice& operator=(const PipeWireDevice&) = delete;

    // Set and cleared by the calling thread while no loop thread runs; only
    // read in between.
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    // Set by the calling thread before the loop thread starts; only read
    // from then on.
    PipeWireFormat format;

    // From here to the atomics, the loop's lock.
    pw_core* core = nullptr;
    spa_hook coreListener{};
    // Set when the daemon went away; the core is of no use from then on.
    bool connectionLost = false;
    // The stream's events: the data thread's copy, the level's watch, and
    // the connection's ear for the stream's state.
    pw_stream_events streamEvents{};
    spa_hook streamListener{};
    // The socket that the first connection reached: a lost daemon is looked
    // for there again, whatever the environment says by then. Empty where
    // the environment names no runtime folder; libpipewire then looks.
    std::string remote;
    // Set once the first connection stood: from then on a lost daemon is
    // waited for, and the stream made anew when it is back.
    bool keepsConnection = false;
    spa_source* reconnectTimer = nullptr;
    // The last round trip asked of the daemon, and whether it came back.
    int syncSequence = -1;
    bool synced = false;
    // Whether the stream's level has been set since the stream was made, the
    // round trip after which it is looked at again, and whether the stream
    // was then found to hold it.
    bool levelSet = false;
    int levelSync = -1;
    bool levelConfirmed = false;
    // The header of the queued loop.
    WAVEHDR* queued = nullptr;

    // Written by the calling or the loop thread with the lock held, read by
    // the data thread: the stream that the process callback serves.
    std::atomic<pw_stream*> stream = nullptr;
    // Written by the calling thread, read by the data thread. The loop's
    // memory, null while none is queued; its length; and a count of the
    // loops queued, by which the data thread knows to begin a new one at its
    // first byte. The data and the count are published by the store to
    // loopData.
    std::atomic<const std::uint8_t*> loopData = nullptr;
    std::atomic<std::size_t> loopLength = 0;
    std::atomic<std::uint32_t> loopsQueued = 0;
    // Set by the data thread once the stream's first byte of a loop is
    // copied, read by the loop thread; cleared with the lock held when a
    // stream is made. Until then the stream's level is held at 0 dB.
    std::atomic<bool> loopHeard = false;
    // Set by the data thread while it copies out of the loop; the calling
    // thread, having taken the loop away, waits until it is clear before the
    // loop's memory may go.
    std::atomic<bool> copying = false;

    // The data thread's alone: where it stands in the loop, and the count of
    // the loop it plays.
    LoopCursor cursor;
    std::uint32_t loopPlayed = 0;
};

class LoopLock {
public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pw_thread_loop* loop_;
};

// One call's allowance for waiting on the daemon, shared by all its waits,
// so that a daemon that stops answering costs at most CallTimeout.
class PipeWireDeadline {
public:
    static constexpr std::chrono::milliseconds CallTimeout{500};
    // The session manager links a new stream to its sink, at the daemon's
    // word but in a process of its own that runs at no real-time priority: on
    // a busy machine it may take longer than the daemon takes to answer.
    static constexpr std::chrono::milliseconds LinkTimeout{2000};

    explicit PipeWireDeadline(const PipeWireDevice& device,
                              std::chrono::milliseconds allowance = CallTimeout);

    // Waits until done() holds; false when the deadline came first.
    template <typename Condition>
    bool waitFor(Condition done) {
        while (!done()) {
            if (pw_thread_loop_timed_wait_full(loop_, &end_) != 0) return done();
        }
        return true;
    }

private:
    pw_thread_loop* loop_;
    timespec end_{};
};

void WakeWaiter(const PipeWireDevice& device);
// Whether the PipeWire library that runs is of that version or newer.
bool PipeWireLibraryIsAtLeast(const std::array<int, 3>& version);
// Adds the properties by which Veltrane names itself to the daemon.
void AddProperties(pw_properties* properties, std::span<const NamedProperty> named);
// Asks the daemon for a round trip: once it comes back, the daemon has taken
// every request sent before it. False when it does not come by the deadline
// or the connection breaks.
bool AwaitRoundTrip(PipeWireDevice& device, PipeWireDeadline& deadline);
