// Present pacing on Windows: classic SDL 1.2's GDI presents return at once, so the show waits for
// the display's refresh itself, one refresh a present as sdl12-compat's presents wait on Linux.
// The first of these that is seen to wait is taken: the desktop compositor's next composition
// after the present (DwmFlush); the display's vertical blank before it; else (Wine, which has
// neither) the next tick of the display's refresh rate on the performance counter.
#include <windows.h>
#include <dwmapi.h>

#include <chrono>
#include <cstdint>

#include "platform/present_pace.h"

// The kernel's vertical-blank wait (gdi32, as d3dkmthk.h declares it for drivers).
typedef UINT kernel_handle;
struct open_adapter_from_hdc {
    HDC hdc;
    kernel_handle adapter;
    LUID adapter_luid;
    UINT source_id;
};
struct wait_for_vertical_blank {
    kernel_handle adapter;
    kernel_handle device;
    UINT source_id;
};
extern "C" LONG APIENTRY D3DKMTOpenAdapterFromHdc(open_adapter_from_hdc *);
extern "C" LONG APIENTRY D3DKMTWaitForVerticalBlankEvent(const wait_for_vertical_blank *);

enum pace_way { pace_composition, pace_vertical_blank, pace_ticks };

static pace_way pace_chosen = pace_ticks;
static wait_for_vertical_blank vertical_blank;
static int64_t refresh_ns;        // one refresh of the display, ns
static int64_t tick_anchor_ns = -1;  // the first tick waited for: the ticks follow it

// The performance counter, which steady_clock reads under MinGW-w64, in ns.
static int64_t counter_ns(void)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The display's refresh rate as the system states it; 0 and 1 mean the hardware's default.
static int64_t display_refresh_ns(void)
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    int hz = 60;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        hz = (int)mode.dmDisplayFrequency;
    return 1000000000 / hz;
}

static void wait_for_composition(void) { DwmFlush(); }

static void wait_for_vertical_blank_event(void) { D3DKMTWaitForVerticalBlankEvent(&vertical_blank); }

// Sleeps to within 2 ms of the tick, then yields until it has come (Sleep's own steps are 1 ms
// at best, with the timer's resolution raised).
static void wait_until_ns(int64_t at_ns)
{
    for (int64_t left = at_ns - counter_ns(); left > 0; left = at_ns - counter_ns()) {
        if (left > 2000000)
            Sleep((DWORD)(left / 1000000 - 1));
        else
            SwitchToThread();
    }
}

// The next tick strictly after now, on the grid of refreshes from the first one.
static void wait_for_next_tick(void)
{
    int64_t now = counter_ns();
    if (tick_anchor_ns < 0)
        tick_anchor_ns = now;
    int64_t next = tick_anchor_ns + ((now - tick_anchor_ns) / refresh_ns + 1) * refresh_ns;
    wait_until_ns(next);
}

// A way waits when three calls in a row take between a quarter of a refresh and three refreshes
// each; a call that returns at once (Wine's DwmFlush does) or fails does not.
static bool waits_for_refresh(void (*wait)(void))
{
    wait();
    for (int i = 0; i < 3; i++) {
        int64_t before = counter_ns();
        wait();
        int64_t took = counter_ns() - before;
        if (took < refresh_ns / 4 || took > 3 * refresh_ns)
            return false;
    }
    return true;
}

static bool composition_enabled(void)
{
    BOOL enabled = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&enabled)) && enabled;
}

static bool vertical_blank_opened(void)
{
    open_adapter_from_hdc open = {};
    open.hdc = GetDC(nullptr);
    LONG status = D3DKMTOpenAdapterFromHdc(&open);
    ReleaseDC(nullptr, open.hdc);
    if (status != 0)
        return false;
    vertical_blank = {open.adapter, 0, open.source_id};
    return true;
}

void prepare_present_pace(void)
{
    refresh_ns = display_refresh_ns();
    timeBeginPeriod(1);  // Sleep to the millisecond for the ticks
    if (composition_enabled() && waits_for_refresh(wait_for_composition))
        pace_chosen = pace_composition;
    else if (vertical_blank_opened() && waits_for_refresh(wait_for_vertical_blank_event))
        pace_chosen = pace_vertical_blank;
    else
        pace_chosen = pace_ticks;
}

// Without a compositor what GDI draws is seen at once: the wait comes first, so that the
// present is seen at the refresh, as on Linux when its present returns.
void pace_before_present(void)
{
    if (pace_chosen == pace_vertical_blank)
        wait_for_vertical_blank_event();
    else if (pace_chosen == pace_ticks)
        wait_for_next_tick();
}

// The compositor shows what GDI drew at its next composition: that is waited for.
void pace_after_present(void)
{
    if (pace_chosen == pace_composition)
        wait_for_composition();
}
