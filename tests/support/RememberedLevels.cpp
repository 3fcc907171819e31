#include "support/RememberedLevels.h"

#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/mainloop.h>
#include <pulse/volume.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr auto answerTimeout = std::chrono::seconds(10);
constexpr int pollStepUs = 100'000;

struct Reading {
    RememberedLevels levels;
    bool done = false;
    bool failed = false;
};

void entryRead(pa_context*, const pa_ext_stream_restore_info* info, int eol, void* self) {
    auto& reading = *static_cast<Reading*>(self);
    if (eol != 0) {
        reading.done = true;
        reading.failed = eol < 0;
        return;
    }
    std::vector<std::uint32_t>& level = reading.levels[info->name];
    level.assign(info->volume.values, info->volume.values + info->volume.channels);
}

// Turns the loop until done() or the timeout; false on the timeout.
template <typename Done>
bool turnUntil(pa_mainloop* loop, Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + answerTimeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        if (pa_mainloop_prepare(loop, pollStepUs) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

// WirePlumber's lines "Output/Audio:media.role:test:channelVolumes=0.064;0.064;",
// levels as factors of the signal, which are the cubes of the server's levels.
void addWirePlumbersLevels(const std::string& serverFolder, RememberedLevels& levels) {
    std::ifstream state(serverFolder + "/state/wireplumber/restore-stream");
    const std::string marker = ":channelVolumes=";
    for (std::string line; std::getline(state, line);) {
        const std::size_t at = line.rfind(marker);
        if (at == std::string::npos) continue;
        std::vector<std::uint32_t>& level = levels[line.substr(0, at)];
        std::istringstream factors(line.substr(at + marker.size()));
        for (std::string factor; std::getline(factors, factor, ';');) {
            level.push_back(static_cast<std::uint32_t>(
                std::lround(std::cbrt(std::stod(factor)) * PA_VOLUME_NORM)));
        }
    }
}

}  // namespace

std::optional<RememberedLevels> readRememberedLevels(const std::string& serverFolder,
                                                     std::string& error) {
    const std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(),
                                                                         pa_mainloop_free);
    const std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Veltrane tests"), pa_context_unref);
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        error = pa_strerror(pa_context_errno(context.get()));
        return std::nullopt;
    }
    const auto settled = [&] {
        const pa_context_state_t state = pa_context_get_state(context.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!turnUntil(loop.get(), settled) ||
        pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
        error = "it did not take the connection";
        return std::nullopt;
    }
    Reading reading;
    pa_operation* read = pa_ext_stream_restore_read(context.get(), entryRead, &reading);
    const bool answered = read != nullptr && turnUntil(loop.get(), [&] { return reading.done; });
    if (read != nullptr) pa_operation_unref(read);
    pa_context_disconnect(context.get());
    if (!answered || reading.failed) {
        error = "its stream-restore extension did not answer";
        return std::nullopt;
    }
    addWirePlumbersLevels(serverFolder, reading.levels);
    return reading.levels;
}

std::string describe(const RememberedLevels& levels) {
    std::string text;
    for (const auto& [name, level] : levels) {
        if (!text.empty()) text += "; ";
        text += name + ":";
        for (std::size_t channel = 0; channel < level.size(); ++channel)
            text += (channel == 0 ? " " : ", ") + std::to_string(level[channel]);
    }
    return text.empty() ? "nothing" : text;
}
