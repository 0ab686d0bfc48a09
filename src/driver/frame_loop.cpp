// Frame loop: one pass drains every pending event, runs one timeline step, counts the frame and
// tells the present lead its time; the loop never sleeps and ends after the pass in which a quit
// was asked for.
#include "driver/frame_loop.h"

#include <SDL.h>

#include <chrono>

#include "driver/display.h"
#include "driver/present_lead.h"
#include "driver/timeline.h"
#include "platform/close_keys.h"

bool quit_requested;

static SDL_Event event;

// Escape pressed or the display's close request (the platform's close keys among them, where the
// show is handed those); the display's call for a repaint (a window that covered the show has
// gone, the screen's size changed) has the screen presented again, as it stands; every other
// event is dropped.
void take_events(void)
{
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            quit_requested = true;
        else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
            quit_requested = true;
        else if (event.type == SDL_KEYDOWN && closes_the_window(event.key.keysym))
            quit_requested = true;
        else if (event.type == SDL_VIDEOEXPOSE || event.type == SDL_VIDEORESIZE)
            repaint_screen();
    }
}

// Past 2^31 - 1 the count wraps to -2^31, as a 32-bit two's-complement counter does.
void count_frame(void) { frame_count = (int32_t)((uint32_t)frame_count + 1u); }

int64_t pass_clock_ns(void)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

void begin_frame_loop(void)
{
    quit_requested = false;
    reset_timeline();
    reset_present_lead(pass_clock_ns());
}

void frame_pass(void)
{
    uint32_t presents_before = presents_made;
    take_events();
    step_timeline();
    count_frame();
    present_lead_pass_ended(pass_clock_ns(), (int)(presents_made - presents_before));
}

void run_frame_loop(void)
{
    begin_frame_loop();
    do
        frame_pass();
    while (!quit_requested);
}
