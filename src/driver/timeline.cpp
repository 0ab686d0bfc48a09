// Scene timeline: each step runs the action of the scene chosen in the step before, then reads
// the music's position once and chooses the next scene; the trail and the rings begin on a
// screen cleared twice, once each.
#include "driver/timeline.h"

#include <SDL.h>

#include "driver/display.h"
#include "driver/present_lead.h"
#include "driver/scene_cuts.h"
#include "effects/palette_ramp.h"
#include "effects/rings.h"
#include "effects/sine_trail.h"
#include "media/data_root.h"
#include "media/music.h"
#include "media/pictures.h"

scene_id scene;
bool first_picture_shown, second_picture_shown, end_picture_shown;
bool cleared_for_trail, cleared_for_rings;

void reset_timeline(void)
{
    scene = scene_opening;
    first_picture_shown = second_picture_shown = end_picture_shown = false;
    cleared_for_trail = cleared_for_rings = false;
}

void clear_screen(void)
{
    Uint32 black = SDL_MapRGB(screen->format, 0, 0, 0);
    SDL_Rect whole = {0, 0, screen_width, screen_height};
    SDL_FillRect(screen, &whole, black);
    present_screen();
}

static void show_first_picture(void)
{
    SDL_Color black = {0, 0, 0, 0};
    SDL_Color white = {255, 255, 255, 0};
    show_picture();
    present_screen();
    ramp_palette(screen, 0, 128, &black, &white);
}

static void load_and_show(const char *path)
{
    load_picture(path);
    show_picture();
    present_screen();
}

static void run_scene_action(void)
{
    switch (scene) {
    case scene_opening:
        break;
    case scene_first_picture:
        if (!first_picture_shown) {
            show_first_picture();
            first_picture_shown = true;
        }
        break;
    case scene_sine_trail:
        draw_sine_trail(screen);
        break;
    case scene_second_picture:
        if (!second_picture_shown) {
            load_and_show(data_path("nuv003.nuv").c_str());
            second_picture_shown = true;
        }
        break;
    case scene_rings:
        draw_rings_frame();
        present_screen();
        break;
    case scene_end_picture:
        if (!end_picture_shown) {
            load_and_show(data_path("nuv004.nuv").c_str());
            end_picture_shown = true;
        }
        break;
    }
}

static void clear_once(bool *cleared)
{
    if (*cleared)
        return;
    clear_screen();
    clear_screen();
    *cleared = true;
}

// Tested from the top; at or below the first threshold the scene keeps its value.
static void choose_scene(int32_t position)
{
    if (position > end_picture_after) {
        scene = scene_end_picture;
    } else if (position > rings_after) {
        clear_once(&cleared_for_rings);
        scene = scene_rings;
    } else if (position > second_picture_after) {
        scene = scene_second_picture;
    } else if (position > sine_trail_after) {
        clear_once(&cleared_for_trail);
        scene = scene_sine_trail;
    } else if (position > first_picture_after) {
        scene = scene_first_picture;
    }
}

// The scene is chosen by the music as it will be heard when the next present is seen.
void step_timeline(void)
{
    run_scene_action();
    choose_scene(position_at_next_present(music_position()));
}
