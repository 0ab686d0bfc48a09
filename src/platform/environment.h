// Environment: a setting for the libraries this process starts, replacing any given.
// POSIX: environment_posix.cpp; Windows: environment_windows.cpp.
#pragma once

void set_environment(const char *name, const char *value);
