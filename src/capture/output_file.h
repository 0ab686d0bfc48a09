// Output files: each written under a short temporary name of its own, made exclusively in the
// final name's folder, and renamed to the final name only once complete.
#pragma once
#include <string>

struct output_file {
    std::string path;  // the final name
    std::string temp;  // ".nuvcapture-XXXXXX" beside it while this capture holds one
    bool overwrite;    // -y: an existing file at the final name is replaced
};

// Checks the final name (no folder there; nothing there unless overwrite, and then writable) and
// makes the temporary file; its descriptor, or -1 with the cause in error.
int output_claim(output_file *file, const std::string &path, bool overwrite, std::string *error);
// Renames the temporary file to the final name, atomically: a reader sees the old file or the
// complete new one. Without overwrite a name taken meanwhile (by a capture that finished first)
// is left as it is, and this fails and removes the temporary file.
bool output_place(output_file *file, std::string *error);
void output_abandon(output_file *file);  // removes the temporary file, if one is held
