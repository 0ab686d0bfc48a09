// Where there is no PipeWire (Windows), its output is never wanted and never opens: the keeper
// takes SDL's output.
#include "sound/sound_internal.h"

bool sound_pipewire_wanted(void) { return false; }

static bool absent_open(int) { return false; }
static void absent_call(void) {}
static void absent_play(bool) {}
static bool absent_gone(void) { return true; }

const sound_output_ops sound_output_pipewire = {"PipeWire", absent_open, absent_call, absent_call, absent_call,
                                                absent_play, absent_gone};
