// Music stream: the show's one piece of music, and its clock.
#pragma once
#include <cstdint>

struct sound_stream;
extern sound_stream *music_stream;

void open_music(void);
void play_music(void);
int32_t music_position(void);  // ms from the start of the music, as heard
void stop_music(void);
