#include "engine/StreamProperties.h"

#include <array>

namespace {

// The id and the icon are the menu entry's name, by which desktops find its
// icon and its translated name.
constexpr std::array clientProperties{
    NamedProperty{"application.name", "Veltrane"},
    NamedProperty{"application.id", "org.example.veltrane"},
    NamedProperty{"application.icon_name", "org.example.veltrane"},
    NamedProperty{"application.version", VELTRANE_VERSION},
};

// The role "test" is for test signals, which a tone generator's are. Servers'
// policies cork or duck music, video and the like while a call or a
// notification plays; none of them touches a test stream, so a hearing test
// never fades.
//
// The type and the category are what PipeWire's session manager routes a
// native stream by (sound, played); PulseAudio's protocol says as much by
// the stream's direction, and its servers keep them as given.
constexpr std::array streamProperties{
    NamedProperty{"media.name", "Sine tones, left and right"},
    NamedProperty{"media.role", "test"},
    NamedProperty{"media.type", "Audio"},
    NamedProperty{"media.category", "Playback"},
    NamedProperty{"application.icon_name", "org.example.veltrane"},
};

}  // namespace

std::span<const NamedProperty> ClientProperties() { return clientProperties; }
std::span<const NamedProperty> StreamProperties() { return streamProperties; }
