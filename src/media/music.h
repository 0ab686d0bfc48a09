// Music stream: the show's one piece of music, and its clock.
#pragma once
#include <cstdint>

struct sound_stream;
extern sound_stream *music_stream;

void open_music(void);
void play_music(void);
int32_t music_position(void);  // ms from the start of the music
// ns the next present adds to a position read after a pass of pass_ns. Passes that present in
// turn: a frame (learnt from them, smoothed over an eighth), after which the next pass's first
// present ends, and half the time to the next reading, so that a cut falls on the frame seen
// nearest the music's moment. Passes that do not present: half a frame, the mean wait for the
// display's next refresh. Native builds only.
int64_t present_lead_after_pass(int64_t pass_ns);
void stop_music(void);
