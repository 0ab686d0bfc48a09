// Capture arguments: each option's value checked whole (integers as integers, lengths as
// decimals, bounded), the output's format taken from its name, one line naming a bad argument.
#include "capture/arguments.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "capture/data_places.h"
#include "capture/output_folder.h"
#include "capture/output_name.h"
#include "driver/seed.h"

// The message for a refused --fps spells this bound out as text, as the --size and --seconds
// messages do theirs, so a changed limit needs its message changed too.
constexpr int max_fps = 1000;
constexpr double max_seconds = 24 * 3600;
constexpr int max_width = 7680, max_height = 4320, min_side = 32;

// The result is always false, so a caller can print and fail in one expression: "return bad(...)"
// or "check || bad(...)".
static bool bad(const char *argument, const char *why)
{
    fprintf(stderr, "nuvcapture: %s: %s\n", argument, why);
    return false;
}

static bool read_size(const char *text, capture_options *options)
{
    static const struct { const char *name; int w, h; } named[] = {
        {"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"2160p", 3840, 2160}};
    for (const auto &n : named)
        if (strcmp(text, n.name) == 0) {
            options->width = n.w;
            options->height = n.h;
            return true;
        }
    const char *x = strchr(text, 'x');
    uint64_t w = 0, h = 0;
    if (!x || !read_decimal_whole(std::string(text, x).c_str(), max_width, &w) || !read_decimal_whole(x + 1, max_height, &h))
        return bad("--size", "expected 1080p, 1440p, 2160p or WxH (up to 7680x4320)");
    if (w < min_side || h < min_side || w % 2 || h % 2)
        return bad("--size", "width and height must be even and at least 32");
    options->width = (int)w;
    options->height = (int)h;
    return true;
}

// Digits with at most one point: no sign, exponent, hexadecimal, "inf" or "nan".
static bool decimal(const char *text)
{
    const char *digits = "0123456789";
    size_t whole = strspn(text, digits);
    // "1e3" stops at the e and fails here, while "15" ends right after its digits and passes.
    if (text[whole] != '.')
        return whole > 0 && !text[whole];
    size_t fraction = strspn(text + whole + 1, digits);
    // Digits on one side of the point are enough: "5." and ".5" pass, "." has none and fails.
    return whole + fraction > 0 && !text[whole + 1 + fraction];
}

static bool read_seconds(const char *text, double *out)
{
    // Text that is not a plain decimal becomes 0, so the range test below refuses it with the same
    // message. Digits too many for a double give infinity, which is above the maximum. An accepted
    // length is above 0, which leaves negative values to mean that no length was given.
    double value = decimal(text) ? strtod(text, nullptr) : 0;
    if (value <= 0 || value > max_seconds)
        return bad("--seconds", "expected a decimal length in seconds, above 0 and at most a day");
    *out = value;
    return true;
}

static bool read_data(const char *text, std::string *out)
{
    if (!path_is_folder(text))
        return bad("--data", (std::string(text) + ": " + strerror(errno)).c_str());
    *out = text;
    return true;
}

// The format from the name's extension; a name without one gives the raw pair. The extension
// follows the last dot of the last part, past its first character (".take" is a hidden raw
// name), but a last part of a known extension alone names nothing. A later -o replaces an
// earlier one whole, its format too.
static bool read_output(const char *text, capture_options *options, bool *named_format)
{
    std::string name = text;
    size_t slash = name.find_last_of(folder_separators);
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return bad("-o", "expected a file name");
    if (last == ".mp4" || last == ".mkv" || last == ".y4m")
        return bad("-o", ("expected a name before " + last).c_str());
    size_t dot = name.rfind('.'), last_start = name.size() - last.size();
    *named_format = dot != std::string::npos && dot > last_start;
    options->output = name;
    options->format = capture_raw;
    if (!*named_format)
        return true;
    std::string extension = name.substr(dot + 1);
    options->output = name.substr(0, dot);
    if (extension == "mp4")
        options->format = capture_mp4;
    else if (extension == "mkv")
        options->format = capture_mkv;
    else if (extension == "y4m")
        options->format = capture_raw;
    else
        return bad("-o", "the name must end in .mp4, .mkv or .y4m (or have no extension)");
    return true;
}

// What the file system refuses in the output's names, told before anything is rendered; the
// first file's name stands for both of a raw pair, which differ only in their extensions.
static bool check_output_names(const capture_options *options)
{
    const char *extension = options->format == capture_mp4 ? ".mp4" : options->format == capture_mkv ? ".mkv" : ".y4m";
    std::string name = options->output + extension, fault = output_name_fault(name);
    return fault.empty() || bad("-o", (name + ": " + fault).c_str());
}

// The flags agree with the name's format, and a lossless master keeps the screen's size.
static bool settle_format(capture_options *options, bool named_format, bool mp4, bool lossless, bool sized)
{
    if (mp4 && lossless)
        return bad("--lossless", "an MP4 is not lossless: choose --mp4 or --lossless");
    capture_format asked = mp4 ? capture_mp4 : lossless ? capture_mkv : options->format;
    if (named_format && asked != options->format)
        return bad(mp4 ? "--mp4" : "--lossless", "does not match the output name's extension");
    options->format = asked;
    if (options->variable_rate && options->format != capture_mp4)
        return bad("--vfr", "only an MP4 has a variable frame rate: name NAME.mp4 or add --mp4");
    if (options->format == capture_mkv && sized && (options->width != 800 || options->height != 600))
        return bad("--size", "a lossless capture keeps the screen's 800x600 pixels");
    return true;
}

// What the options say beside the capture options themselves, settled once all are read.
struct arguments_read {
    capture_options *options;
    bool mp4, lossless, sized, named_format;
};

static bool read_output_option(const char *value, arguments_read *read)
{
    return read_output(value, read->options, &read->named_format);
}

static bool read_fps_option(const char *value, arguments_read *read)
{
    uint64_t whole = 0;
    if (!read_decimal_whole(value, max_fps, &whole) || whole < 1)
        return bad("--fps", "expected a whole number of frames a second, 1 to 1000");
    read->options->fps = (int)whole;
    return true;
}

static bool read_seconds_option(const char *value, arguments_read *read)
{
    return read_seconds(value, &read->options->seconds);
}

static bool read_seed_option(const char *value, arguments_read *read)
{
    return read_seed(value, &read->options->seed) || bad("--seed", "expected a whole number, 0 to 4294967295");
}

static bool read_size_option(const char *value, arguments_read *read)
{
    read->sized = true;
    return read_size(value, read->options);
}

static bool read_data_option(const char *value, arguments_read *read)
{
    return read_data(value, &read->options->data);
}

static bool set_overwrite(const char *, arguments_read *read)
{
    read->options->overwrite = true;
    return true;
}

static bool set_mp4(const char *, arguments_read *read)
{
    read->mp4 = true;
    return true;
}

static bool set_lossless(const char *, arguments_read *read)
{
    read->lossless = true;
    return true;
}

static bool set_variable_rate(const char *, arguments_read *read)
{
    read->options->variable_rate = true;
    return true;
}

// Every option once: its names, whether a value follows it, how it is read, and its lines of
// the help, in the help's order (--lossless is told on --mp4's line).
struct capture_option {
    const char *name, *other_name;
    bool takes_value;
    bool (*read)(const char *value, arguments_read *read);
    const char *help;
};
static const capture_option capture_option_table[] = {
    {"-o", "--output", true, read_output_option,
     "  -o NAME.mp4    H.264 and AAC, ready for a video site\n"
     "  -o NAME.mkv    lossless H.264 (RGB) and FLAC: every frame exactly the screen\n"
     "  -o NAME        NAME.y4m and NAME.wav, raw (default name: nuvdemo)\n"},
    {"-y", "--overwrite", false, set_overwrite, "  -y, --overwrite  replace an existing output (refused without it)\n"},
    {"--mp4", nullptr, false, set_mp4, "  --mp4          same as naming NAME.mp4; --lossless: same as NAME.mkv\n"},
    {"--lossless", nullptr, false, set_lossless, ""},
    {"--vfr", nullptr, false, set_variable_rate,
     "  --vfr          an MP4 of variable frame rate: a picture that stands is coded\n"
     "                 once, not every frame (smaller and faster; some editors and\n"
     "                 players seek it wrongly)\n"},
    {"--size", nullptr, true, read_size_option,
     "  --size SIZE    1080p, 1440p, 2160p or WxH: the picture fitted in, black bars\n"
     "                 (default: the screen's 800x600)\n"},
    {"--fps", nullptr, true, read_fps_option,
     "  --fps N        whole frames a second, one pass of the show each (default: 60)\n"},
    {"--seconds", nullptr, true, read_seconds_option,
     "  --seconds S    length in decimal seconds (default: the music and 5 s of the\n"
     "                 end picture)\n"},
    {"--seed", nullptr, true, read_seed_option,
     "  --seed N       random seed of the rings, 0 to 4294967295 (default: 1)\n"},
    {"--data", nullptr, true, read_data_option,
     "  --data DIR     the folder of the show's data files (default: data/ here if\n"
     "                 there is one, else the installed set:\n"
     "                 " NUVDEMO_INSTALLED_DATA ")\n"},
};

void print_capture_usage(FILE *out)
{
    fputs("usage: nuvcapture [-o NAME[.mp4|.mkv|.y4m]] [-y] [--mp4 | --lossless] [--size SIZE]\n"
          "                  [--fps N] [--seconds S] [--seed N] [--data DIR]\n"
          "       nuvcapture --help | --version\n", out);
    for (const capture_option &option : capture_option_table)
        fputs(option.help, out);
}

static const capture_option *option_named(const char *arg)
{
    for (const capture_option &option : capture_option_table)
        if (strcmp(arg, option.name) == 0 || (option.other_name && strcmp(arg, option.other_name) == 0))
            return &option;
    return nullptr;
}

arguments_result read_capture_arguments(int argc, char **argv, capture_options *options)
{
    arguments_read read = {options, false, false, false, false};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0)
            return arguments_help;
        if (strcmp(arg, "--version") == 0)
            return arguments_version;
        const capture_option *option = option_named(arg);
        if (!option || (option->takes_value && i + 1 >= argc)) {
            bad(arg, option ? "needs a value" : "unknown argument (see --help)");
            return arguments_bad;
        }
        if (!option->read(option->takes_value ? argv[++i] : nullptr, &read))
            return arguments_bad;
    }
    if (!settle_format(options, read.named_format, read.mp4, read.lossless, read.sized) || !check_output_names(options))
        return arguments_bad;
    if (options->seconds > 0 && (int64_t)(options->seconds * options->fps + 0.5) < 1) {
        bad("--seconds", "shorter than one frame");
        return arguments_bad;
    }
    return arguments_ok;
}
