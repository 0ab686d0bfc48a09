// Output files: each written under a short temporary name of its own, made exclusively in the
// final name's folder, and renamed to the final name only once complete. The folder is held
// from the claim on (output_folder.h), so that it may be moved while the capture runs.
#pragma once
#include <string>

struct output_file {
    std::string path;    // the final name as asked, for messages
    std::string name;    // the final name within its folder
    std::string temp;    // ".nuvcapture-XXXXXX" in the folder while this capture holds one
    int folder = -1;     // the folder, open from the claim to output_close or output_abandon
    bool overwrite;      // -y: an existing file at the final name is replaced
    bool placed;         // renamed to the final name
};

// Checks the final name (no folder there; nothing there unless overwrite, and then writable) and
// makes the temporary file; its descriptor, or -1 with the cause in error.
int output_claim(output_file *file, const std::string &path, bool overwrite, std::string *error);
// Whether files named from `stem` (the raw pair's "stem.y4m" and "stem.wav") may be made: not
// when the stem itself names a FIFO, a device or a socket, whose folder is no place for them.
bool output_stem_allowed(const std::string &stem, const std::string &made, std::string *error);
// Set when the last refusal was of the name asked for (a FIFO, a device, a socket there): a
// usage error, where a folder that cannot be written is a failure.
extern bool output_name_refused;
// The temporary file opened once more, for reading from its start; -1 with errno if it cannot be.
int output_reopen(const output_file *file);
// Renames the temporary file to the final name, atomically: a reader sees the old file or the
// complete new one. Without overwrite a name taken meanwhile (by a capture that finished first)
// is left as it is, and this fails and removes the temporary file.
bool output_place(output_file *file, std::string *error);
// Removes what this capture holds: the temporary file, or the placed file (one half of an output
// of two files, whose other half could not be placed). Lets the folder go.
void output_abandon(output_file *file);
void output_close(output_file *file);  // lets the folder go, the output kept
