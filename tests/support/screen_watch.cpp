// The screen watched through Xlib: three rows of the root window read on a thread of its own,
// kept only when they change, and the show's cuts told from the pictures and the black screen.
#include "support/screen_watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

#include "support/pulse.h"  // monotonic_now_ns

constexpr int sample_rows[] = {150, 300, 450};
constexpr int sample_step = 8;  // every eighth pixel of a row

screen_sample sample_of(const image &picture)
{
    screen_sample sample;
    for (int y : sample_rows)
        for (int x = 0; x < 800; x += sample_step)
            sample.push_back(x < picture.w && y < picture.h ? to_565(picture.at(x, y)) : 0);
    return sample;
}

static void read_rows(Display *x, screen_sample &sample)
{
    sample.clear();
    Window root = DefaultRootWindow(x);
    for (int y : sample_rows) {
        XImage *row = XGetImage(x, root, 0, y, 800, 1, AllPlanes, ZPixmap);
        for (int i = 0; i < 800; i += sample_step)
            sample.push_back(row ? to_565((uint32_t)XGetPixel(row, i, 0) & 0xffffff) : 0);
        if (row)
            XDestroyImage(row);
    }
}

bool screen_watch::start(const std::string &display)
{
    Display *x = XOpenDisplay(display.c_str());
    if (!x) {
        error = "cannot open display " + display;
        return false;
    }
    reader = std::thread([this, x] {
        screen_sample sample, last;
        int64_t before = monotonic_now_ns();
        while (!stopping.load()) {
            int64_t now = monotonic_now_ns();
            read_rows(x, sample);
            if (sample != last) {
                std::lock_guard<std::mutex> hold(lock);
                seen.push_back({(before + now) / 2, sample});
                last = sample;
            }
            before = now;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        XCloseDisplay(x);
    });
    return true;
}

std::vector<screen_change> screen_watch::changes()
{
    std::lock_guard<std::mutex> hold(lock);
    return seen;
}

void screen_watch::stop()
{
    stopping = true;
    if (reader.joinable())
        reader.join();
}

// A picture shows when nine in ten of its sampled pixels are on screen (a trail or rings pixel
// may lie over the rest for a frame).
static bool shows(const screen_sample &sample, const screen_sample &picture)
{
    size_t same = 0;
    for (size_t i = 0; i < sample.size() && i < picture.size(); i++)
        same += sample[i] == picture[i];
    return same * 10 >= picture.size() * 9;
}

std::vector<int64_t> seen_cuts(const std::vector<screen_change> &changes, const image pictures[3])
{
    screen_sample wanted[3] = {sample_of(pictures[0]), sample_of(pictures[1]), sample_of(pictures[2])};
    std::vector<int64_t> cuts;
    for (const screen_change &c : changes) {
        size_t next = cuts.size();
        if (next == 5)
            break;
        // An effect's cut is the picture before it leaving the screen: cleared to black, or, where
        // the black screen stood for less than a read (Wine presents without waiting), the
        // effect's first frame.
        bool picture_cut = next % 2 == 0;
        if (picture_cut ? shows(c.sample, wanted[next / 2]) : !shows(c.sample, wanted[next / 2]))
            cuts.push_back(c.seen_ns);
    }
    cuts.resize(5, -1);
    return cuts;
}
