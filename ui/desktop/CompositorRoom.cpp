#include "ui/desktop/CompositorRoom.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// A compositor answers at once; one that does not within this while leaves
// the window to its own size rather than hold up the program's start.
constexpr std::chrono::milliseconds answerBound{500};
// configure_bounds came with this version of the window manager's interface.
constexpr uint32_t boundsVersion = 4;

// What the compositor tells the window that is never mapped.
struct Told {
    wl_compositor* compositor = nullptr;
    xdg_wm_base* windowManager = nullptr;
    zxdg_decoration_manager_v1* titleBars = nullptr;
    QSize bounds;
    QSize maximized;
    bool configured = false;
    bool synced = false;
};

void announced(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
    auto& told = *static_cast<Told*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        told.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        told.windowManager = static_cast<xdg_wm_base*>(wl_registry_bind(
            registry, name, &xdg_wm_base_interface, std::min(version, boundsVersion)));
    } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
        told.titleBars = static_cast<zxdg_decoration_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    }
}
void withdrawn(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener registryListener{announced, withdrawn};

void synced(void* data, wl_callback*, uint32_t) { static_cast<Told*>(data)->synced = true; }
constexpr wl_callback_listener syncListener{synced};

void pinged(void*, xdg_wm_base* windowManager, uint32_t serial) {
    xdg_wm_base_pong(windowManager, serial);
}
constexpr xdg_wm_base_listener windowManagerListener{pinged};

void surfaceConfigured(void* data, xdg_surface*, uint32_t) {
    static_cast<Told*>(data)->configured = true;
}
constexpr xdg_surface_listener surfaceListener{surfaceConfigured};

void toplevelConfigured(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    static_cast<Told*>(data)->maximized = QSize(width, height);
}
void closed(void*, xdg_toplevel*) {}
void bounded(void* data, xdg_toplevel*, int32_t width, int32_t height) {
    static_cast<Told*>(data)->bounds = QSize(width, height);
}
void capabilities(void*, xdg_toplevel*, wl_array*) {}
constexpr xdg_toplevel_listener toplevelListener{toplevelConfigured, closed, bounded, capabilities};

// Reads and handles the compositor's messages until `done` is set, for as
// long as the deadline leaves; whether it was set.
bool dispatchUntil(wl_display* display, const bool& done, Clock::time_point deadline) {
    while (!done) {
        if (wl_display_dispatch_pending(display) < 0 || wl_display_flush(display) < 0) return false;
        if (done) break;
        if (wl_display_prepare_read(display) != 0) continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0) return false;
    }
    return true;
}

// Qt's own window asks a compositor that draws title bars to draw its one,
// and so does the window that is never mapped: such a compositor puts the
// title bar outside the size it gives the window.
zxdg_toplevel_decoration_v1* askForTitleBar(const Told& told, xdg_toplevel* toplevel,
                                            RoomFor window) {
    if (told.titleBars == nullptr || window != RoomFor::WaylandWindow) return nullptr;
    zxdg_toplevel_decoration_v1* titleBar =
        zxdg_decoration_manager_v1_get_toplevel_decoration(told.titleBars, toplevel);
    zxdg_toplevel_decoration_v1_set_mode(titleBar, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    return titleBar;
}

// What the compositor tells a window that asks to be maximized, never mapped
// (it commits no picture); no value where it did not answer.
std::optional<QSize> askForRoom(wl_display* display, Told& told, RoomFor window,
                                Clock::time_point deadline) {
    xdg_wm_base_add_listener(told.windowManager, &windowManagerListener, &told);
    wl_surface* surface = wl_compositor_create_surface(told.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(told.windowManager, surface);
    xdg_surface_add_listener(shellSurface, &surfaceListener, &told);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &told);
    zxdg_toplevel_decoration_v1* titleBar = askForTitleBar(told, toplevel, window);
    xdg_toplevel_set_maximized(toplevel);
    wl_surface_commit(surface);
    const bool answered = dispatchUntil(display, told.configured, deadline);
    if (titleBar != nullptr) zxdg_toplevel_decoration_v1_destroy(titleBar);
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(shellSurface);
    wl_surface_destroy(surface);
    if (!answered) return std::nullopt;
    return told.bounds.isEmpty() ? told.maximized : told.bounds;
}

}  // namespace

QSize CompositorRoom(RoomFor window) {
    // A compositor that once did not answer is not asked again: it holds up
    // the program's start once at most.
    static bool unanswered = false;
    if (unanswered) return {};
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return {};
    const Clock::time_point deadline = Clock::now() + answerBound;
    Told told;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &told);
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &syncListener, &told);
    std::optional<QSize> room;
    if (dispatchUntil(display, told.synced, deadline)) {
        const bool windows = told.compositor != nullptr && told.windowManager != nullptr;
        room = windows ? askForRoom(display, told, window, deadline) : QSize();
    }
    unanswered = !room;
    if (told.titleBars != nullptr) zxdg_decoration_manager_v1_destroy(told.titleBars);
    if (told.windowManager != nullptr) xdg_wm_base_destroy(told.windowManager);
    if (told.compositor != nullptr) wl_compositor_destroy(told.compositor);
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return room.value_or(QSize());
}
