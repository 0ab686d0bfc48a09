// The web build's rand and srand: glibc's generator in place of Emscripten's C library's.
#include <cstdlib>

#include "platform/web/web_random.h"

extern "C" {
void srand(unsigned seed) { glibc_srand(seed); }
int rand(void) { return glibc_rand(); }
}
