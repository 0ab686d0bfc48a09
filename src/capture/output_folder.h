// Output folder: the platform's calls on the folder an output is written in and on the files
// made there. The folder is held open from the claim to the end, and every name is taken
// relative to it, so that a folder moved or renamed during a capture still gets its file and
// keeps no temporary one. Linux: output_folder_linux.cpp; Windows: output_folder_windows.cpp.
#pragma once
#include <cstdint>
#include <random>
#include <string>

// The characters that end a path's folder part: "/" on POSIX, also "\\" and a drive's ":" on Windows.
extern const char folder_separators[];

// Each returns -1 (or false) with the cause in errno when it fails.
int folder_open(const std::string &folder);  // "" is the working directory
void folder_close(int folder);
// What is at name: false with ENOENT when nothing is; is_folder and writable when something is.
bool folder_entry(int folder, const std::string &name, bool *is_folder, bool *writable);
// What is at name (through a link) when it is there but neither a file nor a folder: "a FIFO",
// "a device", "a socket"; null otherwise.
const char *folder_entry_not_a_file(int folder, const std::string &name);
// A new, empty file of this process's own under a fresh name (a dot and a random tail), with the
// permissions any program's new file gets; its descriptor, open for reading and writing.
int folder_make_temp(int folder, std::string *name);
constexpr int temp_tries = 100;  // names folder_make_temp tries before it gives up
// A temporary file's name: ".nuvcapture-" and six random letters and digits, short whatever
// the final name.
inline std::string temp_file_name(std::mt19937 &pick)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".nuvcapture-";
    for (int i = 0; i < 6; i++)
        name += letters[pick() % (sizeof letters - 1)];
    return name;
}
int folder_open_for_reading(int folder, const std::string &name);
// Renames from to to in the folder; without replace, fails with EEXIST on a name taken.
int folder_rename(int folder, const std::string &from, const std::string &to, bool replace);
int folder_remove(int folder, const std::string &name);

// On a descriptor from the calls above: bytes moved (0 at the end of the file) or -1; the new
// offset or -1; 0 or -1.
int64_t file_write(int fd, const void *bytes, size_t size);
int64_t file_read(int fd, void *bytes, size_t size);
int64_t file_seek(int fd, int64_t offset, int whence);
int file_close(int fd);
