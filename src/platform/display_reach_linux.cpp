// Display reach on a desktop: the display library falls back to a driver that shows nothing
// when it reaches no display; unless the user asked for one of those, the show would run unseen.
// And a Wayland compositor without a seat (no keyboard, no pointer: a headless one) crashes the
// display library's start-up, so it is asked beforehand. Presents wait for the refresh through
// sdl12-compat's own setting.
#include "platform/display_reach.h"

#include <SDL.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool user_chose_a_driver(void)
{
    const char *driver = getenv("SDL_VIDEODRIVER");
    return driver && *driver;
}

// The user's own setting stands; "0" (as the capture sets it) presents at once.
bool ask_for_vsync(void)
{
    setenv("SDL12COMPAT_SYNC_TO_VBLANK", "1", 0);
    return strcmp(getenv("SDL12COMPAT_SYNC_TO_VBLANK"), "0") != 0;
}

bool no_display_reached(void)
{
    char name[32] = "";
    if (user_chose_a_driver() || !SDL_VideoDriverName(name, (int)sizeof name))
        return false;
    return strcmp(name, "offscreen") == 0 || strcmp(name, "dummy") == 0;
}

static void on_global(void *seat_seen, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (strcmp(interface, wl_seat_interface.name) == 0)
        *(bool *)seat_seen = true;
}

static void on_global_remove(void *, wl_registry *, uint32_t) {}

// A compositor's socket is handed over in WAYLAND_SOCKET, named by its full path in
// WAYLAND_DISPLAY, or lies in XDG_RUNTIME_DIR: without any of them there is none to ask.
static bool compositor_can_be_there(void)
{
    const char *socket = getenv("WAYLAND_SOCKET"), *name = getenv("WAYLAND_DISPLAY"), *dir = getenv("XDG_RUNTIME_DIR");
    return (socket && *socket) || (name && name[0] == '/') || (dir && *dir);
}

// The compositor SDL would reach (WAYLAND_DISPLAY, or wayland-0), asked for its globals once.
static bool compositor_without_seat(void)
{
    if (!compositor_can_be_there())
        return false;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    static const wl_registry_listener listener = {on_global, on_global_remove};
    bool seat_seen = false;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seat_seen);
    bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && !seat_seen;
}

static void wayland_says_nothing(const char *, va_list) {}

// The display library tries Wayland when asked for it, or when it reaches no X server. Neither
// its tries nor the show's own print the Wayland library's messages: the show says what matters.
void avoid_seatless_wayland(void)
{
    wl_log_set_handler_client(wayland_says_nothing);
    const char *driver = getenv("SDL_VIDEODRIVER");
    if (user_chose_a_driver() && !strstr(driver, "wayland"))
        return;
    if (!compositor_without_seat())
        return;
    const char *x_display = getenv("DISPLAY");
    if (x_display && *x_display) {
        fprintf(stderr, "The Wayland compositor has no seat: showing on the X server %s instead\n", x_display);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return;
    }
    printf("Unable to init SDL: the Wayland compositor has no seat (no keyboard or pointer) and no X "
           "server is set (DISPLAY)\n");
    exit(1);
}
