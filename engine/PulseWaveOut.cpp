// The real backend of the wave-output layer: each open device is one
// PulseAudio playback stream on the default sink, run by a threaded mainloop
// of its own. A queued loop is copied into the stream from a cyclic read
// position whenever the server asks for more, so rewritten bytes are heard
// on the next pass. No call waits on the server longer than callTimeout.
#include "engine/PulseWaveOut.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/ToneBuffer.h"

struct WaveOutDevice {
    WaveOutDevice() = default;
    // A device whose close failed lives until the program ends; its mainloop
    // thread is stopped and its stream freed before the record that the
    // stream's callbacks write into goes away.
    ~WaveOutDevice();
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::size_t blockAlign = 0;
    // The queued loop and where the next copy starts; the write callback and
    // the calls touch them only with the mainloop lock held.
    WAVEHDR* queued = nullptr;
    const std::uint8_t* loopData = nullptr;
    std::size_t loopLength = 0;
    std::size_t readPosition = 0;
    // Times the server found the stream empty while it played.
    std::atomic<std::uint64_t> underflows = 0;
};

namespace {

constexpr pa_usec_t callTimeout = 500 * PA_USEC_PER_MSEC;
// Short enough that a start or a rewritten byte is heard at once, long
// enough that a busy machine rarely lets the stream run dry.
constexpr pa_usec_t targetLatency = 20 * PA_USEC_PER_MSEC;

// Handles are checked against this list before they are dereferenced. The
// five calls come from one thread, so the list needs no lock.
std::vector<std::unique_ptr<WaveOutDevice>> openDevices;

WaveOutDevice* liveDevice(HWAVEOUT handle) {
    const auto found =
        std::find_if(openDevices.begin(), openDevices.end(),
                     [handle](const auto& device) { return device.get() == handle; });
    return found == openDevices.end() ? nullptr : found->get();
}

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

void wakeWaiter(void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}
void contextStateChanged(pa_context*, void* mainloop) { wakeWaiter(mainloop); }
void streamStateChanged(pa_stream*, void* mainloop) { wakeWaiter(mainloop); }

// One call's allowance for waiting on the server, shared by all its waits.
// A timer on the mainloop wakes the waiter when it runs out, so a server that
// stops answering costs at most callTimeout. Lives with the mainloop locked.
class CallDeadline {
public:
    explicit CallDeadline(const WaveOutDevice& device) : mainloop_(device.mainloop) {
        timer_ =
            pa_context_rttime_new(device.context, pa_rtclock_now() + callTimeout, expired, this);
        passed_ = timer_ == nullptr;
    }
    ~CallDeadline() {
        if (timer_ != nullptr) pa_threaded_mainloop_get_api(mainloop_)->time_free(timer_);
    }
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
    static void expired(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* deadline = static_cast<CallDeadline*>(self);
        deadline->passed_ = true;
        wakeWaiter(deadline->mainloop_);
    }

    pa_threaded_mainloop* mainloop_;
    pa_time_event* timer_ = nullptr;
    bool passed_ = false;
};

// The server's answer to one stream request. A request still unanswered when
// it goes out of scope is cancelled, so its callback never sees a dead object.
class StreamRequest {
public:
    explicit StreamRequest(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {}
    ~StreamRequest() {
        if (operation_ == nullptr) return;
        if (pa_operation_get_state(operation_) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(operation_);
        }
        pa_operation_unref(operation_);
    }
    StreamRequest(const StreamRequest&) = delete;
    StreamRequest& operator=(const StreamRequest&) = delete;

    static void answer(pa_stream*, int success, void* self) {
        auto* request = static_cast<StreamRequest*>(self);
        request->answered_ = true;
        request->succeeded_ = success != 0;
        wakeWaiter(request->mainloop_);
    }
    // Takes the operation that pa_stream_* returned for a request with answer as callback.
    void track(pa_operation* operation) {
        operation_ = operation;
        answered_ = operation == nullptr;
    }
    bool answered() const { return answered_; }
    bool succeeded() const { return succeeded_; }

private:
    pa_threaded_mainloop* mainloop_;
    pa_operation* operation_ = nullptr;
    bool answered_ = false;
    bool succeeded_ = false;
};

bool streamUsable(const WaveOutDevice& device) {
    return pa_context_get_state(device.context) == PA_CONTEXT_READY &&
           pa_stream_get_state(device.stream) == PA_STREAM_READY;
}

// Waits for the answers, or for the connection to break, whichever comes first.
bool awaitAnswers(WaveOutDevice& device, std::initializer_list<const StreamRequest*> requests) {
    CallDeadline deadline(device);
    const auto allAnswered = [&] {
        return std::all_of(requests.begin(), requests.end(),
                           [](const StreamRequest* request) { return request->answered(); });
    };
    deadline.waitFor([&] { return allAnswered() || !streamUsable(device); });
    return allAnswered() &&
           std::all_of(requests.begin(), requests.end(),
                       [](const StreamRequest* request) { return request->succeeded(); });
}

void copyLoop(WaveOutDevice& device, std::uint8_t* target, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        target[i] = ReadToneByte(device.loopData, device.readPosition);
        if (++device.readPosition == device.loopLength) device.readPosition = 0;
    }
}

// Hands the server up to wanted bytes of the loop, in whole frames.
void writeLoop(WaveOutDevice& device, std::size_t wanted) {
    while (wanted >= device.blockAlign) {
        void* target = nullptr;
        std::size_t size = wanted - wanted % device.blockAlign;
        if (pa_stream_begin_write(device.stream, &target, &size) < 0) return;
        size -= size % device.blockAlign;
        if (size == 0) {
            pa_stream_cancel_write(device.stream);
            return;
        }
        copyLoop(device, static_cast<std::uint8_t*>(target), size);
        if (pa_stream_write(device.stream, target, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        wanted -= size;
    }
}

// Runs on the mainloop thread, its lock held: allocates nothing of ours and
// takes no lock of ours.
void streamWantsData(pa_stream*, std::size_t wanted, void* self) {
    auto& device = *static_cast<WaveOutDevice*>(self);
    if (device.loopData != nullptr) writeLoop(device, wanted);
}

// Runs on the mainloop thread, like streamWantsData.
void streamRanDry(pa_stream*, void* self) {
    static_cast<WaveOutDevice*>(self)->underflows.fetch_add(1, std::memory_order_relaxed);
}

void attachLoop(WaveOutDevice& device, WAVEHDR& header) {
    header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    device.queued = &header;
    device.loopData = header.lpData;
    device.loopLength = header.dwBufferLength;
    device.readPosition = 0;
}

// From here on the stream never reads the header's memory again.
void detachLoop(WaveOutDevice& device) {
    if (device.queued != nullptr) {
        device.queued->dwFlags = (device.queued->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    }
    device.queued = nullptr;
    device.loopData = nullptr;
    device.loopLength = 0;
    device.readPosition = 0;
}

bool sampleSpecOf(const WAVEFORMATEX& format, pa_sample_spec& spec) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
    switch (format.wBitsPerSample) {
        case 8:
            spec.format = PA_SAMPLE_U8;
            break;
        case 16:
            spec.format = PA_SAMPLE_S16LE;
            break;
        default:
            return false;
    }
    spec.channels = static_cast<std::uint8_t>(std::min<unsigned>(format.nChannels, 255));
    spec.rate = format.nSamplesPerSec;
    const unsigned frameSize = format.nChannels * format.wBitsPerSample / 8u;
    return pa_sample_spec_valid(&spec) != 0 && format.nBlockAlign == frameSize &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * frameSize;
}

bool contextSettled(pa_context* context) {
    const pa_context_state_t state = pa_context_get_state(context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

bool streamSettled(pa_stream* stream) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

MMRESULT connectStream(WaveOutDevice& device, const pa_sample_spec& spec) {
    device.mainloop = pa_threaded_mainloop_new();
    if (device.mainloop == nullptr) return MMSYSERR_NOMEM;
    if (pa_threaded_mainloop_start(device.mainloop) < 0) return MMSYSERR_ERROR;
    MainloopLock lock(device.mainloop);

    device.context = pa_context_new(pa_threaded_mainloop_get_api(device.mainloop), "Veltrane");
    if (device.context == nullptr) return MMSYSERR_NOMEM;
    pa_context_set_state_callback(device.context, contextStateChanged, device.mainloop);
    // Without a server there is no sound: the open fails at once instead of starting one.
    if (pa_context_connect(device.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return MMSYSERR_NODRIVER;
    }
    CallDeadline deadline(device);
    if (!deadline.waitFor([&] { return contextSettled(device.context); })) return MMSYSERR_ERROR;
    if (pa_context_get_state(device.context) != PA_CONTEXT_READY) return MMSYSERR_NODRIVER;

    device.stream = pa_stream_new(device.context, "Tone", &spec, nullptr);
    if (device.stream == nullptr) return MMSYSERR_NOMEM;
    pa_stream_set_state_callback(device.stream, streamStateChanged, device.mainloop);
    pa_stream_set_write_callback(device.stream, streamWantsData, &device);
    pa_stream_set_underflow_callback(device.stream, streamRanDry, &device);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(targetLatency, &spec));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // A null sink name lets PULSE_SINK or the server's default choose the sink.
    if (pa_stream_connect_playback(
            device.stream, nullptr, &attributes,
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED),
            nullptr, nullptr) < 0) {
        return MMSYSERR_ERROR;
    }
    if (!deadline.waitFor([&] { return streamSettled(device.stream); })) return MMSYSERR_ERROR;
    return pa_stream_get_state(device.stream) == PA_STREAM_READY ? MMSYSERR_NOERROR
                                                                 : MMSYSERR_ERROR;
}

// Sends nothing that needs an answer, so it returns at once even when the
// server has stopped answering.
void disconnectStream(WaveOutDevice& device) {
    if (device.mainloop == nullptr) return;
    {
        MainloopLock lock(device.mainloop);
        if (device.stream != nullptr) {
            pa_stream_set_write_callback(device.stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(device.stream, nullptr, nullptr);
            pa_stream_set_state_callback(device.stream, nullptr, nullptr);
            pa_stream_disconnect(device.stream);
            pa_stream_unref(device.stream);
            device.stream = nullptr;
        }
        if (device.context != nullptr) {
            pa_context_set_state_callback(device.context, nullptr, nullptr);
            pa_context_disconnect(device.context);
            pa_context_unref(device.context);
            device.context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(device.mainloop);
    pa_threaded_mainloop_free(device.mainloop);
    device.mainloop = nullptr;
}

}  // namespace

WaveOutDevice::~WaveOutDevice() { disconnectStream(*this); }

namespace {

MMRESULT checkHeader(const WAVEHDR* header, std::uint32_t headerSize) {
    if (header == nullptr || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (header->lpData == nullptr || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

class PulseBackend final : public WaveOutBackend {
public:
    // Only the default device, and no callback: the program polls nothing and
    // is told nothing.
    MMRESULT open(HWAVEOUT* handle, std::uint32_t deviceId, const WAVEFORMATEX* format,
                  std::uintptr_t callback, std::uintptr_t, std::uint32_t flags) override {
        if (handle == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
        if (deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
        if (callback != 0 || flags != 0) return MMSYSERR_NOTSUPPORTED;
        pa_sample_spec spec{};
        if (!sampleSpecOf(*format, spec)) return WAVERR_BADFORMAT;

        auto device = std::make_unique<WaveOutDevice>();
        device->blockAlign = format->nBlockAlign;
        const MMRESULT result = connectStream(*device, spec);
        if (result != MMSYSERR_NOERROR) {
            disconnectStream(*device);
            return result;
        }
        *handle = device.get();
        openDevices.push_back(std::move(device));
        return MMSYSERR_NOERROR;
    }

    MMRESULT prepareHeader(HWAVEOUT handle, WAVEHDR* header, std::uint32_t headerSize) override {
        if (liveDevice(handle) == nullptr) return MMSYSERR_INVALHANDLE;
        if (const MMRESULT result = checkHeader(header, headerSize); result != MMSYSERR_NOERROR) {
            return result;
        }
        if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
        header->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    // Only one block that loops on itself, which is all the program queues.
    MMRESULT write(HWAVEOUT handle, WAVEHDR* header, std::uint32_t headerSize) override {
        WaveOutDevice* device = liveDevice(handle);
        if (device == nullptr) return MMSYSERR_INVALHANDLE;
        if (const MMRESULT result = checkHeader(header, headerSize); result != MMSYSERR_NOERROR) {
            return result;
        }
        if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
        if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
        constexpr std::uint32_t loopFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        if ((header->dwFlags & loopFlags) != loopFlags) return MMSYSERR_NOTSUPPORTED;
        if (header->dwBufferLength % device->blockAlign != 0) return MMSYSERR_INVALPARAM;

        MainloopLock lock(device->mainloop);
        if (device->queued != nullptr) return MMSYSERR_NOTSUPPORTED;
        if (!streamUsable(*device)) return MMSYSERR_ERROR;
        attachLoop(*device, *header);
        const std::size_t writable = pa_stream_writable_size(device->stream);
        if (writable != static_cast<std::size_t>(-1)) writeLoop(*device, writable);
        StreamRequest uncork(device->mainloop);
        uncork.track(pa_stream_cork(device->stream, 0, StreamRequest::answer, &uncork));
        if (!awaitAnswers(*device, {&uncork})) {
            detachLoop(*device);
            return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }

    // The loop is let go before the server is asked anything, so that even a
    // failed reset leaves the stream no way to read the buffer again.
    MMRESULT reset(HWAVEOUT handle) override {
        WaveOutDevice* device = liveDevice(handle);
        if (device == nullptr) return MMSYSERR_INVALHANDLE;
        MainloopLock lock(device->mainloop);
        detachLoop(*device);
        if (!streamUsable(*device)) return MMSYSERR_ERROR;
        StreamRequest cork(device->mainloop);
        StreamRequest flush(device->mainloop);
        cork.track(pa_stream_cork(device->stream, 1, StreamRequest::answer, &cork));
        flush.track(pa_stream_flush(device->stream, StreamRequest::answer, &flush));
        return awaitAnswers(*device, {&cork, &flush}) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    }

    MMRESULT close(HWAVEOUT handle) override {
        WaveOutDevice* device = liveDevice(handle);
        if (device == nullptr) return MMSYSERR_INVALHANDLE;
        {
            MainloopLock lock(device->mainloop);
            if (device->queued != nullptr) return WAVERR_STILLPLAYING;
        }
        disconnectStream(*device);
        std::erase_if(openDevices, [device](const auto& open) { return open.get() == device; });
        return MMSYSERR_NOERROR;
    }
};

}  // namespace

WaveOutBackend& PulseWaveOutBackend() {
    static PulseBackend pulse;
    return pulse;
}

MMRESULT QueryPulseStreamTiming(HWAVEOUT handle, PulseStreamTiming* timing) {
    WaveOutDevice* device = liveDevice(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (timing == nullptr) return MMSYSERR_INVALPARAM;
    MainloopLock lock(device->mainloop);
    if (!streamUsable(*device)) return MMSYSERR_ERROR;
    StreamRequest update(device->mainloop);
    update.track(pa_stream_update_timing_info(device->stream, StreamRequest::answer, &update));
    if (!awaitAnswers(*device, {&update})) return MMSYSERR_ERROR;

    const pa_buffer_attr* attributes = pa_stream_get_buffer_attr(device->stream);
    pa_usec_t latency = 0;
    int negative = 0;
    if (attributes == nullptr || pa_stream_get_latency(device->stream, &latency, &negative) < 0) {
        return MMSYSERR_ERROR;
    }
    *timing = PulseStreamTiming{attributes->maxlength, attributes->tlength, attributes->prebuf,
                                attributes->minreq, negative != 0 ? 0 : latency};
    return MMSYSERR_NOERROR;
}

MMRESULT QueryPulseUnderflows(HWAVEOUT handle, std::uint64_t* underflows) {
    const WaveOutDevice* device = liveDevice(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (underflows == nullptr) return MMSYSERR_INVALPARAM;
    *underflows = device->underflows.load(std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}
