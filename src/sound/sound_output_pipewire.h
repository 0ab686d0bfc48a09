// PipeWire's own output (sound_output_pipewire.cpp, Linux).
#pragma once
#include "sound/sound_output.h"

struct pw_stream;

// For the environment's default audio driver or SDL_AUDIODRIVER=pipewire.
extern const sound_output_ops sound_output_pipewire;
bool sound_pipewire_wanted(void);
// Connects a new PipeWire stream as 16-bit stereo at `rate` (native order), linked by the session
// manager, its buffers mapped and processed on the data thread: playback, or a capture.
bool sound_pipewire_connect(pw_stream *stream, bool playback, int rate);
