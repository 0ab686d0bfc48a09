// End-to-end support: a private X server, the show as a running process on it, screenshots
// with xwd, key presses and clicks with xdotool.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/waiting.h"

// A private X server (Xvfb) for the length of a test, display ":N", with a window manager
// (openbox) as on any desktop unless asked for a bare server.
struct xvfb {
    child_process server, window_manager;
    std::string display;
    bool ready = false;  // the server answers, and the window manager has started if asked for
    explicit xvfb(const std::string &screen_geometry, bool with_window_manager = true);  // "800x600x24"
    ~xvfb();
};

struct image {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return rgb[(size_t)y * w + x]; }
};

image screenshot(const std::string &display);
image load_picture_file(const std::string &path);  // a bitmap as the display library reads it
bool xdotool(const std::string &display, const std::string &arguments);
// What xdotool prints, "" when it fails.
std::string xdotool_output(const std::string &display, const std::string &arguments);

// A 0xRRGGBB colour as the 16-bit screen holds it.
uint16_t to_565(uint32_t rgb);

// How the screen looks: a known picture, a sine-trail frame, a rings frame, black, or other.
enum screen_kind { looks_black, looks_trail, looks_rings, looks_other };
screen_kind classify_effect(const image &shot);
// Fraction of sample points where the screenshot shows the picture as the 16-bit screen would,
// with the screen scaled to the shot's size.
double picture_match(const image &shot, const image &picture);

// The show started in a folder, its output kept in files of its own; running(), wait_exit()
// and status as for any child process.
struct show_process : child_process {
    temp_dir io;
    show_process(const std::vector<std::string> &env, const std::string &cwd);
    // Stops and resumes every thread of the show, its music with it (SIGSTOP, SIGCONT).
    void pause();
    void resume();
    // CPU time of the show's main thread (the frame loop), in ms; -1 once it has ended.
    long frame_loop_cpu_ms();
};

// Whether every screenshot keeps `holds` true while the show's frame loop spends `cpu_ms` of
// CPU: thousands of passes, however slow the machine. Empty when it did; else what was seen.
std::string keeps_showing(show_process &show, const std::string &display,
                          const std::function<bool(const image &)> &holds, long cpu_ms = 400);

// The show's own window, as xdotool names it: the one visible window of the process (its
// _NET_WM_PID), covering the whole screen. "" while there is not exactly one such window: the
// display library makes and drops another of its own on the way to full screen.
std::string show_window(const std::string &display, int pid, int screen_w, int screen_h);

// A word for what a screenshot shows, for failure messages.
std::string describe(const image &shot);

