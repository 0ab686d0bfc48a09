// Scene timeline: runs the current scene's action and picks the next scene from the music.
#pragma once
#include <cstdint>

enum scene_id {
    scene_opening = 0,
    scene_first_picture = 1,
    scene_sine_trail = 4,
    scene_second_picture = 5,
    scene_rings = 8,
    scene_end_picture = 9,
};

extern scene_id scene;
extern bool first_picture_shown, second_picture_shown, end_picture_shown;
extern bool cleared_for_trail, cleared_for_rings;

void reset_timeline(void);
void step_timeline(void);
void clear_screen(void);
