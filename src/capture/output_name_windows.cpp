// Output names on Windows, in every part of the path: the characters Windows keeps out of names,
// a name that ends in a dot or a space (Windows drops them, so the file would land elsewhere),
// and the device names (CON, NUL, ...), which name the device whatever extension follows.
#include "capture/output_name.h"

#include <cctype>
#include <cstring>

static const char *const device_names[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
    "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// The part before the first dot, its trailing spaces dropped (as Windows drops them), in capitals.
static std::string device_part(const std::string &name)
{
    std::string part = name.substr(0, name.find('.'));
    while (!part.empty() && part.back() == ' ')
        part.pop_back();
    for (char &c : part)
        c = (char)toupper((unsigned char)c);
    return part;
}

static std::string name_fault(const std::string &name)
{
    for (char c : name) {
        if ((unsigned char)c < 0x20)
            return "Windows does not allow control characters in a name";
        if (strchr("<>:\"|?*", c))
            return std::string("Windows does not allow '") + c + "' in a name";
    }
    if (name.back() == '.' || name.back() == ' ')
        return std::string("Windows does not allow a name to end in a ") + (name.back() == '.' ? "dot" : "space") +
               " (\"" + name + "\")";
    std::string device = device_part(name);
    for (const char *reserved : device_names)
        if (device == reserved)
            return "Windows keeps the name " + device + " for a device, whatever extension follows (\"" + name +
                   "\")";
    return "";
}

// Each part between separators is a name; a drive's "C:" and the long-path prefix "\\?\" are
// not, nor "." and "..".
std::string output_name_fault(const std::string &path)
{
    size_t at = path.rfind("\\\\?\\", 0) == 0 ? 4 : 0;
    if (path.size() >= at + 2 && isalpha((unsigned char)path[at]) && path[at + 1] == ':')
        at += 2;
    while (at < path.size()) {
        size_t end = path.find_first_of("/\\", at);
        std::string name = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::string fault = name.empty() || name == "." || name == ".." ? "" : name_fault(name);
        if (!fault.empty() || end == std::string::npos)
            return fault;
        at = end + 1;
    }
    return "";
}
