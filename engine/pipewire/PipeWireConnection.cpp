#include "engine/pipewire/PipeWireConnection.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/pipewire/PipeWireLoopStream.h"
#include "engine/pipewire/PipeWireStreamLevel.h"

namespace {

// How often a lost daemon is looked for again: each look is one refused
// connection to its socket, so this costs nothing while it is away and
// brings the sound back soon after it returns.
constexpr std::chrono::milliseconds retryInterval{250};

// The socket that libpipewire would connect to now, named in full, so that
// every later connection reaches the same daemon.
std::string socketNamedByEnvironment() {
    const char* name = std::getenv("PIPEWIRE_REMOTE");
    if (name != nullptr && name[0] == '/') return name;
    const char* folder = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (folder == nullptr) folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr) return {};
    return std::string(folder) + "/" + (name != nullptr ? name : "pipewire-0");
}

bool isSocket(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

void scheduleReconnect(PipeWireDevice& device);

// A stream made anew after the daemon was back is set to 0 dB once it
// stands; one that the daemon let go is made anew.
void streamStateChanged(void* self, pw_stream_state, pw_stream_state state, const char*) {
    auto& device = *static_cast<PipeWireDevice*>(self);
    WakeWaiter(device);
    if (!device.keepsConnection) return;
    // An error while the connection stands is the session manager's word
    // that there is no sink to play to yet; it links the stream as soon as
    // one comes, so the stream waits, where one made anew would wait the same.
    if (StreamStands(state) && !device.levelSet) {
        ResetLevel(device);
    } else if (state == PW_STREAM_STATE_UNCONNECTED) {
        scheduleReconnect(device);
    }
}

void coreDone(void* self, std::uint32_t id, int sequence) {
    auto& device = *static_cast<PipeWireDevice*>(self);
    if (id != PW_ID_CORE) return;
    if (sequence == device.syncSequence) device.synced = true;
    if (sequence == device.levelSync && !device.levelConfirmed) LevelSettled(device);
    WakeWaiter(device);
}

void coreError(void* self, std::uint32_t id, int, int result, const char*) {
    auto& device = *static_cast<PipeWireDevice*>(self);
    // A broken connection ends the core; errors of single requests do not.
    if (id != PW_ID_CORE || result != -EPIPE) return;
    device.connectionLost = true;
    WakeWaiter(device);
    if (device.keepsConnection) scheduleReconnect(device);
}

const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = coreDone;
    events.error = coreError;
    return events;
}();

bool connectCore(PipeWireDevice& device) {
    pw_properties* properties = pw_properties_new(nullptr, nullptr);
    if (properties == nullptr) return false;
    AddProperties(properties, ClientProperties());
    if (!device.remote.empty())
        pw_properties_set(properties, PW_KEY_REMOTE_NAME, device.remote.c_str());
    device.connectionLost = false;
    device.core = pw_context_connect(device.context, properties, 0);
    if (device.core == nullptr) return false;
    pw_core_add_listener(device.core, &device.coreListener, &coreEvents, &device);
    return true;
}

void dropCore(PipeWireDevice& device) {
    if (device.core == nullptr) return;
    spa_hook_remove(&device.coreListener);
    pw_core_disconnect(device.core);
    device.core = nullptr;
}

void reconnect(void* self, std::uint64_t) {
    auto& device = *static_cast<PipeWireDevice*>(self);
    DestroyLoopStream(device);
    dropCore(device);
    if (!connectCore(device) || !CreateLoopStream(device, streamStateChanged))
        scheduleReconnect(device);
}

// Connecting again from inside an event of the core or the stream would free
// what libpipewire is still working with; the timer does it from a clean
// stack.
void scheduleReconnect(PipeWireDevice& device) {
    pw_loop* loop = pw_thread_loop_get_loop(device.loop);
    if (device.reconnectTimer == nullptr) {
        device.reconnectTimer = pw_loop_add_timer(loop, reconnect, &device);
        if (device.reconnectTimer == nullptr) return;
    }
    timespec delay{0, std::chrono::nanoseconds(retryInterval).count()};
    pw_loop_update_timer(loop, device.reconnectTimer, &delay, nullptr, false);
}

void freeReconnectTimer(PipeWireDevice& device) {
    if (device.reconnectTimer == nullptr) return;
    pw_loop_destroy_source(pw_thread_loop_get_loop(device.loop), device.reconnectTimer);
    device.reconnectTimer = nullptr;
}

MMRESULT connectFirstTime(PipeWireDevice& device) {
    device.remote = socketNamedByEnvironment();
    if (!connectCore(device)) return MMSYSERR_NODRIVER;
    PipeWireDeadline deadline(device);
    // A socket that takes the connection may still have no daemon that answers.
    if (!AwaitRoundTrip(device, deadline)) return MMSYSERR_NODRIVER;
    if (!CreateLoopStream(device, streamStateChanged)) return MMSYSERR_ERROR;
    pw_stream* stream = device.stream.load();
    const auto settled = [&] {
        const pw_stream_state state = pw_stream_get_state(stream, nullptr);
        return device.connectionLost || StreamStands(state) || state == PW_STREAM_STATE_ERROR;
    };
    if (!deadline.waitFor(settled) || !PipeWireStreamUsable(device)) return MMSYSERR_ERROR;
    // A stream that might play at a level other than the one set is no use
    // for a measurement: better no sound than a wrong level. The stream has
    // its level once the session manager has linked it.
    ResetLevel(device);
    PipeWireDeadline linked(device, PipeWireDeadline::LinkTimeout);
    if (!linked.waitFor([&] { return device.levelConfirmed || device.connectionLost; }) ||
        !device.levelConfirmed) {
        return MMSYSERR_ERROR;
    }
    device.keepsConnection = true;
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT ConnectPipeWireDevice(PipeWireDevice& device) {
    // Without a daemon's socket there is no daemon to reach, and often not
    // the library's configuration either, which comes with the daemon's
    // package: the library would say on each open that it cannot load it.
    const std::string remote = socketNamedByEnvironment();
    if (!remote.empty() && !isSocket(remote)) return MMSYSERR_NODRIVER;
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    device.loop = pw_thread_loop_new("veltrane-pipewire", nullptr);
    if (device.loop == nullptr) return MMSYSERR_NOMEM;
    // The data thread at real-time priority where the system grants it, as
    // the daemon's own threads run: a busy machine then does not let a
    // period go unfilled. From 1.3.81 on, the library's plain client
    // configuration grants it and the real-time one is deprecated.
    const char* config = PipeWireLibraryIsAtLeast({1, 3, 81}) ? "client.conf" : "client-rt.conf";
    pw_properties* properties = pw_properties_new(PW_KEY_CONFIG_NAME, config, nullptr);
    device.context = pw_context_new(pw_thread_loop_get_loop(device.loop), properties, 0);
    if (device.context == nullptr) return MMSYSERR_NOMEM;
    if (pw_thread_loop_start(device.loop) < 0) return MMSYSERR_ERROR;
    LoopLock lock(device.loop);
    return connectFirstTime(device);
}

void DisconnectPipeWireDevice(PipeWireDevice& device) {
    if (device.loop == nullptr) return;
    {
        LoopLock lock(device.loop);
        device.keepsConnection = false;
        freeReconnectTimer(device);
        DestroyLoopStream(device);
        dropCore(device);
    }
    pw_thread_loop_stop(device.loop);
    if (device.context != nullptr) pw_context_destroy(device.context);
    device.context = nullptr;
    pw_thread_loop_destroy(device.loop);
    device.loop = nullptr;
}
