// rand and srand where the C library's are not glibc's (the web build's Emscripten, Windows'
// runtime): glibc's generator in their place, so that a seed draws the native show's rings.
#include <cstdlib>

#include "platform/glibc_random.h"

extern "C" {
void srand(unsigned seed) { glibc_srand(seed); }
int rand(void) { return glibc_rand(); }
}
