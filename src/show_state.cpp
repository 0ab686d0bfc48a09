// Show state: the shared variables' one definition; the driver writes them, the effects read them.
#include "show_state.h"

SDL_Surface *screen;
int32_t frame_count;
