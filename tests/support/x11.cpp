// End-to-end support: a private X server, X screenshots (xwd's format read here), input through
// xdotool, and the show as a child process.
#include "support/x11.h"

#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <sstream>

static uint32_t big_endian(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static int shift_of(uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

// xwd's dump: a header of 32-bit big-endian fields, the window name, the colour map, pixels.
static image parse_xwd(const std::string &data)
{
    image img;
    if (data.size() < 100)
        return img;
    const unsigned char *d = (const unsigned char *)data.data();
    uint32_t header_size = big_endian(d), width = big_endian(d + 16), height = big_endian(d + 20),
             byte_order = big_endian(d + 28), bits_per_pixel = big_endian(d + 44),
             bytes_per_line = big_endian(d + 48), red_mask = big_endian(d + 56),
             green_mask = big_endian(d + 60), blue_mask = big_endian(d + 64), ncolors = big_endian(d + 76);
    size_t pixels_at = header_size + (size_t)ncolors * 12;
    if (bits_per_pixel != 32 || pixels_at + (size_t)bytes_per_line * height > data.size())
        return img;
    img.w = (int)width;
    img.h = (int)height;
    img.rgb.resize((size_t)width * height);
    int red_shift = shift_of(red_mask), green_shift = shift_of(green_mask), blue_shift = shift_of(blue_mask);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            const unsigned char *p = d + pixels_at + (size_t)y * bytes_per_line + 4 * x;
            uint32_t v = byte_order == 0 ? (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24
                                         : big_endian(p);
            uint32_t r = (v & red_mask) >> red_shift, g = (v & green_mask) >> green_shift,
                     b = (v & blue_mask) >> blue_shift;
            img.rgb[(size_t)y * width + x] = r << 16 | g << 8 | b;
        }
    return img;
}

// A shell command line (xwd's and xdotool's arguments are written as the shell reads them),
// run to its end by the one process launcher, with DISPLAY set.
static run_result run_on_display(const std::string &display, const std::string &command)
{
    return run_program({"/bin/sh", "-c", "exec " + command}, {"DISPLAY=" + display}, "");
}

image screenshot(const std::string &display)
{
    return parse_xwd(run_on_display(display, "xwd -root -silent").out);
}

image load_picture_file(const std::string &path)
{
    image img;
    SDL_Surface *s = SDL_LoadBMP(path.c_str());
    if (!s)
        return img;
    SDL_Surface *rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 32, 0xff0000, 0xff00, 0xff, 0);
    SDL_BlitSurface(s, nullptr, rgb, nullptr);
    img.w = s->w;
    img.h = s->h;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            img.rgb.push_back(((uint32_t *)((uint8_t *)rgb->pixels + (size_t)y * rgb->pitch))[x] & 0xffffff);
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(s);
    return img;
}

bool xdotool(const std::string &display, const std::string &arguments)
{
    return run_on_display(display, "xdotool " + arguments).status == 0;
}

std::string xdotool_output(const std::string &display, const std::string &arguments)
{
    run_result xdotool = run_on_display(display, "xdotool " + arguments);
    return xdotool.status == 0 ? xdotool.out : "";
}

std::string show_window(const std::string &display, int pid, int screen_w, int screen_h)
{
    std::istringstream windows(xdotool_output(display, "search --onlyvisible --pid " + std::to_string(pid)));
    std::string window, other;
    if (!(windows >> window) || windows >> other)
        return "";
    std::string geometry = xdotool_output(display, "getwindowgeometry --shell " + window);
    std::string size = "WIDTH=" + std::to_string(screen_w) + "\nHEIGHT=" + std::to_string(screen_h) + "\n";
    return geometry.find(size) != std::string::npos ? window : "";
}

uint16_t to_565(uint32_t rgb)
{
    return (uint16_t)(((rgb >> 19) & 0x1f) << 11 | ((rgb >> 10) & 0x3f) << 5 | ((rgb >> 3) & 0x1f));
}

// Rings frames are bytes 0..18: a pixel's high byte holds red 0..2. Trail frames are the
// faded family of 409: red 0, green at most 12.
screen_kind classify_effect(const image &shot)
{
    bool any = false, red_low = true, red_zero = true, green_low = true;
    for (uint32_t p : shot.rgb) {
        uint16_t v = to_565(p);
        any |= v != 0;
        red_low &= (v >> 11) <= 2;
        red_zero &= (v >> 11) == 0;
        green_low &= ((v >> 5) & 0x3f) <= 12;
    }
    if (!any)
        return looks_black;
    if (red_zero && green_low)
        return looks_trail;
    if (red_low && !red_zero)
        return looks_rings;
    return looks_other;
}

// 565 channels of a 0xRRGGBB colour.
static void channels(uint32_t rgb, int out[3])
{
    uint16_t v = to_565(rgb);
    out[0] = v >> 11;
    out[1] = (v >> 5) & 63;
    out[2] = v & 31;
}

// On a screen of the show's own size each sample must be the picture's pixel exactly; on a
// scaled screen it must lie within the colours of the picture's pixels around it, as any
// filtering blend of them does.
double picture_match(const image &shot, const image &picture)
{
    if (shot.w == 0 || picture.w == 0)
        return 0;
    bool scaled = shot.w != 800 || shot.h != 600;
    int matches = 0, samples = 0;
    for (int y = 3; y < shot.h - 3; y += 10)
        for (int x = 3; x < shot.w - 3; x += 10) {
            int sx = x * 800 / shot.w, sy = y * 600 / shot.h;
            if (sx >= picture.w || sy >= picture.h)
                continue;
            int got[3], low[3] = {99, 99, 99}, high[3] = {-1, -1, -1};
            channels(shot.at(x, y), got);
            int reach = scaled ? 1 : 0;
            for (int j = sy - reach; j <= sy + reach; j++)
                for (int i = sx - reach; i <= sx + reach; i++) {
                    if (i < 0 || j < 0 || i >= picture.w || j >= picture.h)
                        continue;
                    int c[3];
                    channels(picture.at(i, j), c);
                    for (int k = 0; k < 3; k++) {
                        low[k] = std::min(low[k], c[k]);
                        high[k] = std::max(high[k], c[k]);
                    }
                }
            int slack = scaled ? 1 : 0;
            bool inside = true;
            for (int k = 0; k < 3; k++)
                inside &= got[k] >= low[k] - slack && got[k] <= high[k] + slack;
            samples++;
            matches += inside;
        }
    return samples ? (double)matches / samples : 0;
}

show_process::show_process(const std::vector<std::string> &env, const std::string &cwd)
{
    process_options options;
    options.cwd = cwd;
    options.out = io.file("out");
    options.err = io.file("err");
    // X11 libraries that SDL loads and unloads leave allocations the leak checker cannot name;
    // leaks of the whole show are checked under valgrind instead.
    options.env = {"ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0"};
    options.env.insert(options.env.end(), env.begin(), env.end());
    start({NUVDEMO_PATH}, options);
}

void show_process::pause() { signal(SIGSTOP); }
void show_process::resume() { signal(SIGCONT); }

// utime and stime, the 14th and 15th fields of the thread's stat line, in clock ticks.
long show_process::frame_loop_cpu_ms()
{
    if (!running())
        return -1;
    std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; n++) {
        if (n == 14)
            utime = std::stol(field);
        if (n == 15)
            stime = std::stol(field);
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

std::string keeps_showing(show_process &show, const std::string &display,
                          const std::function<bool(const image &)> &holds, long cpu_ms)
{
    long start = show.frame_loop_cpu_ms(), now = start;
    std::string broken;
    bool spent = wait_for([&] {
        image shot = screenshot(display);
        now = show.frame_loop_cpu_ms();
        if (now < 0)
            broken = "the show ended with status " + std::to_string(show.status);
        else if (shot.w == 0)
            return false;  // xwd could not take it (a busy server): no evidence either way
        else if (!holds(shot))
            broken = "the screen changed to " + describe(shot) + " after " + std::to_string(now - start) +
                     " ms of the frame loop's CPU";
        return !broken.empty() || now - start >= cpu_ms;
    });
    if (broken.empty() && !spent)
        broken = "the frame loop spent only " + std::to_string(now - start) + " ms of CPU";
    return broken;
}

std::string describe(const image &shot)
{
    static const char *const kinds[] = {"black", "a trail frame", "a rings frame", "a picture or other"};
    if (shot.w == 0)
        return "no screenshot";
    return std::to_string(shot.w) + "x" + std::to_string(shot.h) + " " + kinds[classify_effect(shot)];
}

// Started and ready once it has run its start-up command.
static bool start_window_manager(child_process &window_manager, const std::string &display)
{
    temp_dir flag;
    std::string ready = flag.file("ready");
    process_options options;
    options.out = options.err = "/dev/null";
    options.env = {"DISPLAY=" + display};
    options.search_path = true;
    window_manager.start({"openbox", "--sm-disable", "--startup", "touch " + ready}, options);
    struct stat info;
    if (wait_for([&] { return stat(ready.c_str(), &info) == 0 || !window_manager.running(); }) &&
        window_manager.running())
        return true;
    window_manager.stop(SIGKILL, 0);
    return false;
}

// The server picks a free display and writes its number to the descriptor it is given.
xvfb::xvfb(const std::string &screen_geometry, bool with_window_manager)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    process_options options;
    options.out = options.err = "/dev/null";
    options.search_path = true;
    options.in_child = [&] { close(fds[0]); };
    server.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen_geometry, "-nolisten", "tcp"},
                 options);
    close(fds[1]);
    char c;
    std::string number;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        display = ":" + number;
    bool manager_ready = with_window_manager && !display.empty() && start_window_manager(window_manager, display);
    ready = !display.empty() && (!with_window_manager || manager_ready);
}

xvfb::~xvfb()
{
    window_manager.stop(SIGTERM, patience_ms);
    server.stop(SIGTERM, patience_ms);
}
