// What the PulseAudio backend keeps for one open device, and the bounded
// waits on its mainloop that the calls share. Only the backend's own files
// include this.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/LoopCursor.h"
#include "engine/WaveOut.h"

struct WaveOutDevice {
    WaveOutDevice() = default;
    // A device whose close failed lives until the program ends; its mainloop
    // thread is stopped and its stream freed before the record that the
    // stream's callbacks write into goes away.
    ~WaveOutDevice();
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    pa_threaded_mainloop* mainloop = nullptr;
    pa_sample_spec spec{};
    // Everything below is touched only with the mainloop lock held.
    // From the open on there is always a context: a lost one is replaced, not
    // just dropped.
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Set once the first connection stood: from then on a lost server is
    // waited for and the stream made anew when it is back.
    bool keepsConnection = false;
    // The address the first connection reached; a lost server is looked
    // for there again, whatever the environment says by then.
    std::string serverAddress;
    pa_time_event* reconnectTimer = nullptr;

    // The queued loop, and where the stream stands in it.
    WAVEHDR* queued = nullptr;
    const std::uint8_t* loopData = nullptr;
    LoopCursor cursor;

    // A fill on the GUI thread writes to this eventfd; the mainloop thread
    // then rewrites what the stream holds queued. The fd outlives streams.
    int fillSignal = -1;
    pa_io_event* fillWatch = nullptr;
    pa_time_event* rewriteTimer = nullptr;
    bool rewritePending = false;
    pa_usec_t lastRewrite = 0;

    // Times the server found the stream empty while it played.
    std::atomic<std::uint64_t> underflows = 0;
};

class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

void WakeWaiter(pa_threaded_mainloop* mainloop);

// One call's allowance for waiting on the server, shared by all its waits.
// A timer on the mainloop wakes the waiter when it runs out, so a server that
// stops answering costs at most CallTimeout. Lives with the mainloop locked.
class CallDeadline {
public:
    static constexpr pa_usec_t CallTimeout = 500 * PA_USEC_PER_MSEC;

    explicit CallDeadline(const WaveOutDevice& device);
    ~CallDeadline();
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    // Waits until done() holds; false when the deadline came first.
    template <typename Condition>
    bool waitFor(Condition done) {
        while (!done()) {
            if (passed_) return false;
            pa_threaded_mainloop_wait(mainloop_);
        }
        return true;
    }

private:
    static void expired(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);

    pa_threaded_mainloop* mainloop_;
    pa_time_event* timer_ = nullptr;
    bool passed_ = false;
};

// The server's answer to one stream request. A request still unanswered when
// it goes out of scope is cancelled, so its callback never sees a dead object.
class StreamRequest {
public:
    explicit StreamRequest(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {}
    ~StreamRequest();
    StreamRequest(const StreamRequest&) = delete;
    StreamRequest& operator=(const StreamRequest&) = delete;

    static void answer(pa_stream*, int success, void* self);
    // For the requests about the stream that go through its context.
    static void contextAnswer(pa_context*, int success, void* self);
    // Takes the operation that a request with answer or contextAnswer as
    // callback returned.
    void track(pa_operation* operation);
    bool answered() const { return answered_; }
    bool succeeded() const { return succeeded_; }

private:
    pa_threaded_mainloop* mainloop_;
    pa_operation* operation_ = nullptr;
    bool answered_ = false;
    bool succeeded_ = false;
};

bool StreamUsable(const WaveOutDevice& device);

// Waits for the answers, or for the connection to break, whichever comes
// first; true when every request was answered with success.
bool AwaitAnswers(WaveOutDevice& device, std::initializer_list<const StreamRequest*> requests);

// A timer on the device's mainloop that runs out after delay on the
// monotonic clock; the device always holds a context to make it with.
pa_time_event* StartTimer(const WaveOutDevice& device, pa_usec_t delay, pa_time_event_cb_t expired,
                          void* userdata);
void RestartTimer(const WaveOutDevice& device, pa_time_event* timer, pa_usec_t delay);
void FreeTimer(const WaveOutDevice& device, pa_time_event*& timer);
