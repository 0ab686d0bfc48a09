// glibc's on_exit for the Windows build of the device output, which registers its leaving
// through it: forced in with -include by the Windows CMake list, as MinGW's C runtime has none.
#pragma once

int on_exit(void (*handler)(int status, void *argument), void *argument);
