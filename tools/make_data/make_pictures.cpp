// The pictures: a title card, a sunset for the wave, one of the rings' own frames for the rings
// and the closing credits; smooth shading, dithered for the 16-bit screen when saved.
#include "make_pictures.h"

#include <cmath>

#include "canvas.h"
#include "dither.h"
#include "effects/sine_trail.h"
#include "ring_frame.h"
#include "show_state.h"

constexpr int picture_w = screen_width, picture_h = screen_height;  // each picture fills the screen

static const rgb black = {0, 0, 0}, white = {255, 255, 255}, gold = {255, 208, 64},
                 shadow = {40, 8, 56}, teal = {40, 220, 200}, pink = {248, 64, 160},
                 pale = {200, 216, 248};

bool make_title_card(const std::string &path)
{
    canvas c(picture_w, picture_h);
    fill_gradient(c, 0, picture_h, {8, 12, 48}, {48, 8, 56});
    // Rings around a centre below the picture, as the rings scene has them, in its colours.
    const int ring_sums[14] = {15, 7, 14, 18, 6, 13, 17, 15, 7, 14, 18, 6, 13, 17};
    for (int k = 0; k < 14; k++) {
        double r = 260 + k * 34;
        draw_ring(c, 400, 760, r, r + 3, ring_colour(ring_sums[k]));
    }
    // The trail's wave in its colour, drawn thick.
    for (int x = 0; x < picture_w; x++) {
        int y = (int)(420 + 40 * sin(x * 0.009 * 1.4));
        fill_rect(c, x, y, 1, 4, screen_colour_value(pixel_screen_colour(trail_colour)));
    }
    draw_title(c, 120, 14, "NUVDEMO", gold, shadow);
    draw_title(c, 250, 3, "SINE TRAIL  *  INTERFERENCE RINGS", pale, shadow);
    draw_title(c, 540, 2, "A REAL-TIME DEMO  -  800 X 600 X 16", white, shadow);
    return save_bitmap(c, path, 24);
}

bool make_first_picture(const std::string &path)
{
    canvas c(picture_w, picture_h);
    const int horizon = 390;
    fill_gradient(c, 0, horizon, {24, 8, 72}, {248, 120, 56});
    // A striped sun sinking into the sea, shaded from yellow to pink.
    for (int y = 260; y < horizon; y++)
        for (int x = 270; x < 530; x++) {
            bool gap = y > 300 && (y - 300) % 18 < (y - 300) / 14;
            if (hypot(x - 400.0, y - 390.0) < 130 && !gap)
                c.at(x, y) = mix({255, 232, 80}, {248, 72, 120}, (y - 260) / (double)(horizon - 261));
        }
    fill_gradient(c, horizon, picture_h, {40, 16, 88}, {4, 4, 24});
    // The sun's reflection as broken lines on the water.
    for (int y = horizon + 6, i = 0; y < picture_h; y += 10, i++) {
        int half = 120 - i * 5;
        if (half > 4)
            fill_rect(c, 400 - half, y, 2 * half, 3, {248, 112, 96});
    }
    draw_title(c, 60, 8, "PART ONE", white, shadow);
    draw_title(c, 140, 4, "THE WAVE", gold, shadow);
    return save_bitmap(c, path, 8);
}

// The rings as their scene shows them, and the band and title in their colours. The windows
// sit as on one of the effect's frames, apart, so the three sets of rings cross.
bool make_second_picture(const std::string &path)
{
    canvas c(picture_w, picture_h);
    const double positions[6] = {0.1, 0.9, 0.4, 0.2, 0.7, 0.6};
    if (!draw_ring_frame(c, positions))
        return false;
    fill_rect(c, 0, 220, picture_w, 160, {8, 8, 24});
    fill_rect(c, 0, 222, picture_w, 2, ring_colour(15));
    fill_rect(c, 0, 376, picture_w, 2, ring_colour(18));
    draw_title(c, 240, 8, "PART TWO", white, ring_colour(8));
    draw_title(c, 316, 4, "THE RINGS", ring_colour(15), ring_colour(8));
    return save_bitmap(c, path, 24);
}

bool make_end_picture(const std::string &path)
{
    canvas c(picture_w, picture_h);
    fill_gradient(c, 0, picture_h, {4, 4, 20}, {32, 12, 48});
    for (int k = 0; k < 9; k++) {
        double x = 80 + k * 80;
        fill_disc(c, x, 40, 14, mix(teal, pink, k / 8.0));
        draw_ring(c, x, 40, 20, 23, mix(teal, pink, 1 - k / 8.0));
    }
    draw_title(c, 90, 12, "THE END", gold, shadow);
    const char *credits[] = {
        "MUSIC, PICTURES AND CODE",
        "BY THE NUVDEMO TEAM",
        "",
        "BUILT WITH SDL 1.2, LIBSNDFILE",
        "AND LIBSAMPLERATE",
        "",
        "THANKS FOR WATCHING!",
    };
    int y = 230;
    for (const char *line : credits) {
        draw_title(c, y, 3, line, pale, shadow);
        y += 36;
    }
    return save_bitmap(c, path, 8);
}
