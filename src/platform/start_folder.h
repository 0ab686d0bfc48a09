// Start folder: the show reads data/ below its working folder. Started from another folder (a
// shortcut, a console elsewhere), it works from its program's own folder where the platform
// keeps the data beside the program; the Linux package's launcher starts it in its data's folder.
#pragma once

void choose_start_folder(void);
