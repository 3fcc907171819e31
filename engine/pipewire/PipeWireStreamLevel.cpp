#include "engine/pipewire/PipeWireStreamLevel.h"

#include <spa/param/audio/raw.h>
#include <spa/param/props.h>

#include <algorithm>
#include <array>

#include "engine/pipewire/PipeWireLoopStream.h"

namespace {

// The controls that decide the level the stream plays at: its own volume,
// its mute and each channel's volume. Mixers and the session manager's
// restore may set any of them.
constexpr std::array levelControls{SPA_PROP_volume, SPA_PROP_mute, SPA_PROP_channelVolumes};

bool isLevelControl(std::uint32_t id) {
    return std::find(levelControls.begin(), levelControls.end(), id) != levelControls.end();
}

bool levelControlsKnown(pw_stream* stream) {
    return std::all_of(levelControls.begin(), levelControls.end(), [&](std::uint32_t id) {
        return pw_stream_get_control(stream, id) != nullptr;
    });
}

// Whether a control holds count values, each of them value.
bool holds(const pw_stream_control* control, std::uint32_t count, float value) {
    return control != nullptr && control->n_values == count &&
           std::all_of(control->values, control->values + count,
                       [&](float held) { return held == value; });
}

// 0 dB: the stream's volume and every channel's at 1, and not muted.
bool streamHoldsFullLevel(const PipeWireDevice& device, pw_stream* stream) {
    return holds(pw_stream_get_control(stream, SPA_PROP_volume), 1, 1.0f) &&
           holds(pw_stream_get_control(stream, SPA_PROP_mute), 1, 0.0f) &&
           holds(pw_stream_get_control(stream, SPA_PROP_channelVolumes), device.format.channels,
                 1.0f);
}

}  // namespace

// Sets the stream to 0 dB and not muted, all three controls in one request,
// and asks the daemon for a round trip, after which the level is looked at
// again (LevelSettled). The controls come as events a moment after the
// stream stands (LevelChanged); until then there is nothing to set.
void ResetLevel(PipeWireDevice& device) {
    device.levelSet = true;
    device.levelConfirmed = false;
    pw_stream* stream = device.stream.load();
    if (!levelControlsKnown(stream)) return;
    std::array<float, SPA_AUDIO_MAX_CHANNELS> full{};
    std::fill(full.begin(), full.end(), 1.0f);
    float notMuted = 0.0f;
    pw_stream_set_control(stream, SPA_PROP_volume, 1, full.data(), SPA_PROP_mute, 1, &notMuted,
                          SPA_PROP_channelVolumes, device.format.channels, full.data(), 0);
    device.levelSync = pw_core_sync(device.core, PW_ID_CORE, device.levelSync);
}

// Once the daemon has taken the level, the stream either holds it, and a
// stream made anew plays the queued loop on, or a restored level came in
// between and is put right again. A stream in error takes no level at all:
// it waits to be made anew rather than be asked again and again.
void LevelSettled(PipeWireDevice& device) {
    pw_stream* stream = device.stream.load();
    if (stream == nullptr || !StreamStands(pw_stream_get_state(stream, nullptr))) return;
    if (!streamHoldsFullLevel(device, stream)) {
        ResetLevel(device);
        return;
    }
    device.levelConfirmed = true;
    if (device.keepsConnection && device.queued != nullptr) pw_stream_set_active(stream, true);
}

// The session manager restores the level of Veltrane's last stream to a new
// one a moment after the stream stands, at times after the level was set. A
// level that comes before the stream's first byte of the loop is heard is
// that restored one, or a mixer's before the first Start, and is put back to
// 0 dB; one that comes later is someone's in a mixer, and stays for the life
// of the stream.
//
// The event comes while the stream's converter is still taking the change it
// reports. Up to PipeWire 1.4 a level set at once lands after that change,
// as it must for a stream made anew after a restart, which does not take a
// level set later. PipeWire 1.6 crashes in its converter when the level is
// set from inside the event: there the level is looked at again once the
// daemon has answered a round trip, outside the event (LevelSettled).
void LevelChanged(void* self, std::uint32_t id, const pw_stream_control*) {
    auto& device = *static_cast<PipeWireDevice*>(self);
    if (!isLevelControl(id) || device.loopHeard.load(std::memory_order_relaxed)) return;
    if (!device.levelSet) return;
    if (device.levelConfirmed && streamHoldsFullLevel(device, device.stream.load())) return;
    if (!PipeWireLibraryIsAtLeast({1, 5, 0})) {
        ResetLevel(device);
        return;
    }
    device.levelConfirmed = false;
    device.levelSync = pw_core_sync(device.core, PW_ID_CORE, device.levelSync);
}

// A mixer's change that came before the round trip's answer has been put
// back by then (LevelChanged), and its confirmation is awaited.
bool AwaitFullLevel(PipeWireDevice& device, PipeWireDeadline& deadline) {
    return AwaitRoundTrip(device, deadline) &&
           deadline.waitFor([&] { return device.levelConfirmed || device.connectionLost; }) &&
           device.levelConfirmed;
}
