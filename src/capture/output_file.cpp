// Output files: the final name checked before any work, a temporary file of this capture's own
// beside it, and an atomic rename into place at the end, all relative to the folder held open.
#include "capture/output_file.h"

#include <cerrno>
#include <cstring>

#include "capture/output_folder.h"

bool output_name_refused;

// The capture writes files: a FIFO's reader or a device would get a file's bytes, and -y would
// put a file in the place of either.
static std::string not_a_file_refusal(const std::string &path, const char *what)
{
    output_name_refused = true;
    return "cannot write " + path + ": it is " + what + ", not a file (name a file to write)";
}

static int refuse(std::string *error, const std::string &what, int code, const char *advice = "")
{
    *error = what + ": " + strerror(code) + advice;
    return -1;
}

int output_claim(output_file *file, const std::string &path, bool overwrite, std::string *error)
{
    size_t slash = path.find_last_of(folder_separators);
    const std::string what = "cannot write " + path;
    file->path = path;
    file->name = slash == std::string::npos ? path : path.substr(slash + 1);
    file->temp.clear();
    file->overwrite = overwrite;
    file->placed = false;
    file->folder = folder_open(slash == std::string::npos ? "" : path.substr(0, slash + 1));
    if (file->folder < 0)
        return refuse(error, what, errno);
    bool is_folder = false, writable = false;
    int code = 0;
    const char *advice = "";
    if (const char *what = folder_entry_not_a_file(file->folder, file->name)) {
        *error = not_a_file_refusal(path, what);
        output_close(file);
        return -1;
    }
    if (folder_entry(file->folder, file->name, &is_folder, &writable)) {
        if (is_folder)
            code = EISDIR;
        else if (!overwrite)
            code = EEXIST, advice = " (-y to replace it)";
        else if (!writable)
            code = errno;  // faccessat's
    } else if (errno != ENOENT) {
        code = errno;
    }
    int fd = code ? -1 : folder_make_temp(file->folder, &file->temp);
    if (fd < 0) {
        refuse(error, what, code ? code : errno, advice);
        file->temp.clear();
        output_close(file);
    }
    return fd;
}

bool output_stem_allowed(const std::string &stem, const std::string &made, std::string *error)
{
    size_t slash = stem.find_last_of(folder_separators);
    int folder = folder_open(slash == std::string::npos ? "" : stem.substr(0, slash + 1));
    const char *what = folder < 0 ? nullptr : folder_entry_not_a_file(folder, stem.substr(slash + 1));
    folder_close(folder);
    if (what) {
        output_name_refused = true;
        *error = "cannot write " + made + " beside " + stem + ": it is " + what + ", not a file (name a file to write)";
    }
    return what == nullptr;
}

int output_reopen(const output_file *file) { return folder_open_for_reading(file->folder, file->temp); }

bool output_place(output_file *file, std::string *error)
{
    if (folder_rename(file->folder, file->temp, file->name, file->overwrite) != 0) {
        int code = errno;
        output_abandon(file);
        refuse(error, "cannot name the output " + file->path, code,
               code == EEXIST ? " (made while this capture ran; -y to replace it)" : "");
        return false;
    }
    file->temp.clear();
    file->placed = true;
    return true;
}

void output_abandon(output_file *file)
{
    if (file->folder >= 0 && !file->temp.empty())
        folder_remove(file->folder, file->temp);
    else if (file->folder >= 0 && file->placed)
        folder_remove(file->folder, file->name);
    file->temp.clear();
    file->placed = false;
    output_close(file);
}

void output_close(output_file *file)
{
    folder_close(file->folder);
    file->folder = -1;
}
