// Test support: fixture files and child processes.
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

temp_dir::temp_dir()
{
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/nuvdemo-test-XXXXXX";
    path = mkdtemp(pattern);
}

// Removal is recursive but takes a symbolic link as the link itself, so a test may link to a
// device or an outside file. Paths made from this directory are dead once the object goes out of
// scope.
temp_dir::~temp_dir() { std::filesystem::remove_all(path); }

// Samples are interleaved, and channel c sounds at hz * (c + 1): 441 Hz in stereo gives 441 on the
// left and 882 on the right.
std::vector<int16_t> tone(int rate, int channels, double seconds, double hz)
{
    size_t frames = (size_t)(rate * seconds);
    std::vector<int16_t> samples(frames * (size_t)channels);
    for (size_t f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++)  // each channel its own pitch, so a swap shows
            samples[f * channels + c] = (int16_t)(12000 * sin(2 * M_PI * hz * (c + 1) * (double)f / rate));
    return samples;
}

bool write_sound(const std::string &path, int format, int rate, int channels,
                 const std::vector<int16_t> &samples)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    sf_count_t frames = (sf_count_t)samples.size() / channels;
    bool ok;
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // The MP3 encoder takes 16-bit samples at the wrong scale: hand it floats.
        std::vector<float> floats(samples.begin(), samples.end());
        // libsndfile expects floats between -1 and 1, so the tone's peak of 12000 becomes about
        // 0.37.
        for (float &f : floats)
            f /= 32768.0f;
        ok = sf_writef_float(file, floats.data(), frames) == frames;
    } else {
        ok = sf_writef_short(file, samples.data(), frames) == frames;
    }
    // The close comes first in the test because it must happen even after a short write, and
    // because it can still fail while finishing the file.
    return sf_close(file) == 0 && ok;
}

void write_bytes(const std::string &path, const std::string &bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes can be read back as
    // soon as the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A missing file counts as 0, the same as an empty one.
long file_size(const std::string &path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : 0;
}

bool write_bitmap(const std::string &path, int w, int h, int bits, SDL_Color colour)
{
    SDL_Surface *s = bits == 8 ? SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0)
                               : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff0000, 0xff00, 0xff, 0);
    if (!s)
        return false;
    if (bits == 8) {
        // The colour sits at index 1 and the fill uses that index, so the picture comes out right
        // only if the reader applies the palette.
        SDL_Color palette[2] = {{0, 0, 0, 0}, colour};
        SDL_SetColors(s, palette, 0, 2);
        SDL_FillRect(s, nullptr, 1);
    } else {
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, colour.r, colour.g, colour.b));
    }
    bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

uint16_t screen_pixel(SDL_Surface *surface, SDL_Color colour)
{
    return (uint16_t)SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
}

uint16_t pixel_at(SDL_Surface *surface, int x, int y)
{
    // The pitch is in bytes and may include padding, so the row is found on a byte pointer before
    // the cast to 16-bit pixels. The caller keeps x and y inside the surface.
    return ((uint16_t *)((uint8_t *)surface->pixels + (size_t)y * surface->pitch))[x];
}

// Output goes to files, not pipes, so a talkative child cannot block on a full pipe while the
// parent sits in waitpid.
run_result run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                       const std::string &cwd, long data_limit, const std::function<void()> &in_child)
{
    temp_dir io;
    std::string out = io.file("out"), err = io.file("err");
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr) || chdir(cwd.c_str()) != 0)
            _exit(127);
        // putenv keeps the pointer it is given, hence the copy. With glibc a name without "=" is
        // removed from the environment.
        for (const std::string &setting : env)
            putenv(strdup(setting.c_str()));
        if (data_limit > 0) {
            // Soft and hard limits are both set and survive the exec, so the program starts under
            // them.
            struct rlimit limit = {(rlim_t)data_limit, (rlim_t)data_limit};
            setrlimit(RLIMIT_DATA, &limit);
        }
        if (in_child)
            in_child();
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit leaves alone the stdio buffers and exit handlers
        // inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run_result result;
    // A child killed by a signal reports as a shell would: signal 11 gives 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_bytes(out);
    result.err = read_bytes(err);
    return result;
}

// The condition is tested before the deadline, so even a timeout of 0 gives it one try.
bool wait_for(const std::function<bool()> &done, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleep_ms(10);
    }
    return true;
}

void sleep_ms(int ms) { usleep((useconds_t)ms * 1000); }

// Started and ready once it has run its start-up command; -1 if it never gets there.
static int start_window_manager(const std::string &display)
{
    temp_dir flag;
    std::string ready = flag.file("ready");
    int pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        setenv("DISPLAY", display.c_str(), 1);
        // The window manager runs this command itself, so the file's appearance is the sign the
        // parent polls for.
        std::string startup = "touch " + ready;
        execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), (char *)nullptr);
        _exit(127);
    }
    struct stat info;
    if (wait_for([&] { return stat(ready.c_str(), &info) == 0; }))
        return pid;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

xvfb::xvfb(const std::string &screen_geometry, bool with_window_manager)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen_geometry.c_str(),
               "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    // The parent drops its copy of the write end; otherwise the read below would never see end of
    // file if the server died early.
    close(fds[1]);
    char c;
    std::string number;
    // The server writes the display number it picked and a newline: "99" makes the display ":99".
    // End of file first leaves the number empty and the display unset.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        display = ":" + number;
    if (with_window_manager && !display.empty())
        wm_pid = start_window_manager(display);
    ready = !display.empty() && (!with_window_manager || wm_pid > 0);
}

xvfb::~xvfb()
{
    // The window manager goes before the server it is connected to. The check matters too: kill
    // with -1 would signal every process the user may reach.
    if (wm_pid > 0) {
        kill(wm_pid, SIGTERM);
        waitpid(wm_pid, nullptr, 0);
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::string noise_bytes(size_t size, uint32_t state)
{
    std::string bytes(size, '\0');
    for (char &b : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly; the lowest
        // merely alternates. The same size and state give the same bytes each time.
        b = (char)(state >> 24);
    }
    return bytes;
}

// STREAMINFO's 36-bit count of samples: the low 4 bits of byte 21 and bytes 22 to 25.
std::string with_flac_samples(std::string flac, uint64_t samples)
{
    // The high 4 bits belong to another field and are kept. The count is big-endian: 2^36 - 1 sets
    // the low 4 bits here and all four bytes after.
    flac[21] = (char)((flac[21] & 0xf0) | (int)((samples >> 32) & 0x0f));
    for (int k = 0; k < 4; k++)
        flac[22 + k] = (char)((samples >> (24 - 8 * k)) & 0xff);
    return flac;
}
