// Music stream: the show's one piece of music, and its clock.
#pragma once
#include <cstdint>

struct sound_stream;
extern sound_stream *music_stream;

void open_music(void);
void play_music(void);
int32_t music_position(void);  // ms from the start of the music
// How many presents each pass of the current scene makes (a rings pass makes two), told by the
// timeline before it reads the position.
void set_presents_per_pass(int presents);
// ns the next present adds to a position read after a pass of pass_ns that made `presents`.
// Passes that present in turn: the time a present takes (smoothed over an eighth), after which
// the next scene's first present ends, and half the time to the next reading, so that a cut
// falls on the frame seen nearest the music's moment. Passes that do not present: half a frame,
// the mean wait for the display's next refresh. Native builds only.
int64_t present_lead_after_pass(int64_t pass_ns, int presents);
void stop_music(void);
