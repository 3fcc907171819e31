#include "engine/PulseProperties.h"

#include <initializer_list>
#include <utility>

namespace {

using Property = std::pair<const char*, const char*>;

pa_proplist* newProperties(std::initializer_list<Property> properties) {
    pa_proplist* list = pa_proplist_new();
    if (list == nullptr) return nullptr;
    for (const auto& [key, value] : properties) pa_proplist_sets(list, key, value);
    return list;
}

}  // namespace

// The id and the icon are the menu entry's name, by which desktops find its
// icon and its translated name.
pa_proplist* NewClientProperties() {
    return newProperties({{PA_PROP_APPLICATION_NAME, "Veltrane"},
                          {PA_PROP_APPLICATION_ID, "org.example.veltrane"},
                          {PA_PROP_APPLICATION_ICON_NAME, "org.example.veltrane"},
                          {PA_PROP_APPLICATION_VERSION, VELTRANE_VERSION}});
}

// The role "test" is for test signals, which a tone generator's are. Servers'
// policies cork or duck music, video and the like while a call or a
// notification plays; none of them touches a test stream, so a hearing test
// never fades.
pa_proplist* NewStreamProperties() {
    return newProperties({{PA_PROP_MEDIA_NAME, "Sine tones, left and right"},
                          {PA_PROP_MEDIA_ROLE, "test"},
                          {PA_PROP_APPLICATION_ICON_NAME, "org.example.veltrane"}});
}
