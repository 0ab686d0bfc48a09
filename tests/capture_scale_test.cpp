// The resample worked on the screen's own pixels gives the library's bytes: every frame size
// in the table, over a screen of random pixels and over the show's own screens (the opening and
// its picture, the trail, the second picture, the rings), the library's resample the reference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/bands.h"
#include "capture/capture.h"
#include "capture/picture.h"
#include "capture/scale.h"
#include "capture/scale_repeat.h"
#include "capture/vector_paths.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "support/files.h"
#include "support/screen_pixels.h"

struct scale_case {
    const char *name;
    int width, height;
    bool by_repeat;  // false: a geometry left to the library
};

static const scale_case scale_cases[] = {
    {"1080p", 1920, 1080, true},
    {"1440p", 2560, 1440, true},
    {"2160p", 3840, 2160, true},
    {"720p, BT.709 at twice the screen", 1280, 720, true},
    {"640x480, BT.601, no enlargement", 640, 480, true},
    {"1366x768, bars left and right", 1366, 768, true},
    {"1600x1200, the enlargement's own size", 1600, 1200, false},
    // Pictures whose width is no multiple of 32, where the library writes past the picture.
    {"1000x700", 1000, 700, false},
    {"802x602, half across and down", 802, 602, false},
};

static AVFrame *yuv_frame(const scale_case &c)
{
    capture_options options;
    options.format = capture_mp4;
    options.width = c.width;
    options.height = c.height;
    return picture_new(options);
}

// The bytes of a frame's three planes, bars included.
static std::vector<uint8_t> frame_bytes(const AVFrame *frame)
{
    std::vector<uint8_t> bytes;
    for (int plane = 0; plane < 3; plane++) {
        int w = plane ? frame->width / 2 : frame->width, h = plane ? frame->height / 2 : frame->height;
        for (int y = 0; y < h; y++)
            bytes.insert(bytes.end(), frame->data[plane] + (size_t)y * frame->linesize[plane],
                         frame->data[plane] + (size_t)y * frame->linesize[plane] + w);
    }
    return bytes;
}

// The screen scaled to the case's frame by the library, and by the screen's own pixels (with
// the widest vector paths the CPU has, and with every other path too where all_paths): equal
// bytes, bars included; else the first byte that differs.
static void expect_library_bytes(const scale_case &c, bool all_paths)
{
    SCOPED_TRACE(c.name);
    AVFrame *frame = yuv_frame(c);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(scale_open(screen->w, screen->h, c.width, c.height, c.height >= 720, true));
    EXPECT_FALSE(scale_by_repeat());
    scale_screen(screen, frame);
    std::vector<uint8_t> library = frame_bytes(frame);
    const capture_path_set chosen = capture_paths;
    for (const capture_path_set &paths : capture_path_sets()) {
        SCOPED_TRACE(paths.name);
        capture_paths = paths;
        scale_black_frame(frame);
        ASSERT_TRUE(scale_open(screen->w, screen->h, c.width, c.height, c.height >= 720));
        EXPECT_EQ(scale_by_repeat(), c.by_repeat);
        scale_screen(screen, frame);
        std::vector<uint8_t> own = frame_bytes(frame);
        size_t i = std::mismatch(library.begin(), library.end(), own.begin()).first - library.begin();
        EXPECT_EQ(i, library.size()) << "first difference at byte " << i << " of " << library.size() << ": library "
                                     << (int)library[i] << ", own " << (int)own[i];
        if (!all_paths)
            break;
    }
    capture_paths = chosen;
    scale_close();
    av_frame_free(&frame);
}

TEST(capture_scale, random_screen_scales_to_the_library_bytes_at_every_size)
{
    SDL_Surface *shown = screen;
    screen = random_screen(11);
    ASSERT_NE(screen, nullptr);
    bands_start(machine_cores());
    for (const scale_case &c : scale_cases)
        expect_library_bytes(c, true);
    bands_stop();
    SDL_FreeSurface(screen);
    screen = shown;
}

// Ten passes a second through the first seconds of the rings; the first screen of each scene
// and every tenth second, at every size the screen's own pixels cover.
TEST(capture_scale, show_screens_scale_to_the_library_bytes_at_every_size)
{
    temp_dir show;
    copy_test_data(show.file("data"));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(show.path.c_str()), 0);
    constexpr int fps = 10, seconds = 66;
    start_capture_show(1);
    bands_start(machine_cores());
    std::vector<int16_t> audio(2 * 44100);
    int checked_in[10] = {};
    scene_id last = (scene_id)-1;
    for (int n = 0; n < fps * seconds; n++) {
        capture_pass();
        capture_audio(n, fps, audio.data());
        bool entered = scene != last;
        last = scene;
        if (!entered && n % (10 * fps) != 0)
            continue;
        SCOPED_TRACE("pass " + std::to_string(n) + ", scene " + std::to_string(scene));
        checked_in[scene]++;
        for (const scale_case &c : scale_cases)
            if (c.by_repeat)
                expect_library_bytes(c, false);
    }
    bands_stop();
    for (scene_id s : {scene_opening, scene_first_picture, scene_sine_trail, scene_second_picture, scene_rings})
        EXPECT_GT(checked_in[s], 0) << "scene " << s;
    EXPECT_EQ(chdir(here), 0);
}
