// Start folder on Linux: the working folder as given (the installed launcher has chosen it).
#include "platform/start_folder.h"

void choose_start_folder(void) {}
