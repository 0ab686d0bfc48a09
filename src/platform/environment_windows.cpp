// Environment on Windows: _putenv_s sets both the C runtime's copy, which SDL reads through
// getenv, and the process's own.
#include "platform/environment.h"

#include <cstdlib>

void set_environment(const char *name, const char *value) { _putenv_s(name, value); }
