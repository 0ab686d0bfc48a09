// The show's entry point in a web page: the same start-up and frame passes as the native show,
// but the page's thread must return to the browser to paint, so the passes run one per
// animation frame instead of in a loop that never yields. Escape ends the show as natively.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "driver/frame_loop.h"
#include "driver/show.h"
#include "driver/timeline.h"
#include "media/music.h"
#include "platform/web/web_platform.h"

// The pass just run: the scene whose action it ran, frame_count after it, its length in µs.
EM_JS(void, page_report, (int acted, int frame, int pass_us), {
    if (Module.page) Module.page.report(acted, frame, pass_us / 1000);
});

// One pass of the frame loop, then the browser's turn: painting what the pass presented.
static void page_frame(void)
{
    scene_id acted = scene;
    double started = emscripten_get_now();
    frame_pass();
    double pass_ms = emscripten_get_now() - started;
    web_paint();
    page_report(acted, frame_count, (int)(pass_ms * 1000));
    if (quit_requested) {
        emscripten_cancel_main_loop();
        stop_music();
        exit(0);  // runs the display's shutdown, registered at start-up
    }
}

// A seed given by the page (tests use one to compare frames with the native show): digits
// only, 0 to 4294967295 as nuvcapture takes; without one the show seeds from the time.
static bool seed_argument(int argc, char **argv, unsigned *seed)
{
    if (argc < 2 || !argv[1][0])
        return false;
    uint64_t value = 0;
    for (const char *c = argv[1]; *c; c++) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (uint64_t)(*c - '0');
        if (value > UINT32_MAX)
            return false;
    }
    *seed = (unsigned)value;
    return true;
}

int main(int argc, char **argv)
{
    unsigned seed = 0;
    if (seed_argument(argc, argv, &seed))
        start_show_seeded(seed);
    else
        start_show();
    web_paint();
    begin_frame_loop();
    emscripten_set_main_loop(page_frame, 0, 1);  // 0: at the browser's animation frames
    return 0;
}
