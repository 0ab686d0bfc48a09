// Test support: small fixture files made in the test, and running the built programs.
#pragma once
#include <SDL.h>
#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A fresh empty directory under the system's temporary directory, removed with its contents.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Interleaved 16-bit samples: frames x channels.
std::vector<int16_t> tone(int rate, int channels, double seconds, double hz);
bool write_sound(const std::string &path, int format, int rate, int channels,
                 const std::vector<int16_t> &samples);
void write_bytes(const std::string &path, const std::string &bytes);
std::string read_bytes(const std::string &path);
long file_size(const std::string &path);  // 0 when there is no such file

// A w x h bitmap filled with one colour, 8-bit with a palette or 24-bit.
bool write_bitmap(const std::string &path, int w, int h, int bits, SDL_Color colour);

// The 16-bit screen pixel for a colour, as the 5-6-5 screen shows it.
uint16_t screen_pixel(SDL_Surface *surface, SDL_Color colour);
uint16_t pixel_at(SDL_Surface *surface, int x, int y);

// How long a test waits for what it expects: enough for a sanitized build on a loaded machine.
constexpr int patience_ms = 120000;

// Polls `done` every few ms until it holds or `timeout_ms` has passed; true if it held.
bool wait_for(const std::function<bool()> &done, int timeout_ms = patience_ms);
void sleep_ms(int ms);

struct run_result {
    int status;          // exit status, or 128 + signal
    std::string out, err;
};
// Runs a program with extra environment settings ("NAME=value"), in a working directory;
// data_limit, when set, bounds the process's data segment in bytes; in_child, when given, runs
// in the child just before the program starts (to set a limit, or change a descriptor).
run_result run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                       const std::string &cwd, long data_limit = 0, const std::function<void()> &in_child = {});

// A private X server (Xvfb) for the length of a test, display ":N", with a window manager
// (openbox) as on any desktop unless asked for a bare server.
struct xvfb {
    int pid = -1, wm_pid = -1;
    std::string display;
    bool ready = false;  // the server answers, and the window manager has started if asked for
    explicit xvfb(const std::string &screen_geometry, bool with_window_manager = true);  // "800x600x24"
    ~xvfb();
};

// Bytes from a linear congruential generator started at `state`: the same for the same state.
std::string noise_bytes(size_t size, uint32_t state);

// A FLAC file's bytes with the count of samples its header declares replaced (0: "unknown").
std::string with_flac_samples(std::string flac, uint64_t samples);
