// The show's entry point in a web page: the same start-up and frame passes as the native show,
// but the page's thread must return to the browser to paint, so the passes run one per
// animation frame instead of in a loop that never yields. Escape ends the show as natively.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "driver/frame_loop.h"
#include "driver/seed.h"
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

// The scenes the page counts passes of, by the timeline's own ids.
EM_JS(void, page_scenes, (int sine_trail, int rings), {
    Module.scenes = {sine_trail : sine_trail, rings : rings};
});

// A seed given by the page (tests use one to compare frames with the native show), read as
// nuvcapture reads its --seed; without one the show seeds from the time.
int main(int argc, char **argv)
{
    uint32_t seed = 0;
    page_scenes(scene_sine_trail, scene_rings);
    if (argc >= 2 && read_seed(argv[1], &seed))
        start_show_seeded(seed);
    else
        start_show();
    web_paint();
    begin_frame_loop();
    emscripten_set_main_loop(page_frame, 0, 1);  // 0: at the browser's animation frames
    return 0;
}
