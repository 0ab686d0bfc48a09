// Trail fade on a processor family without paths of its own: the portable loop alone, which
// the compiler vectorises for the family's baseline.
#include "effects/trail_fade.h"

void fade_pixels_options_cpu(std::vector<trail_fade_option> *) {}
