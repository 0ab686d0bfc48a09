// Sound server faults, on a private PulseAudio server: one that stops answering (SIGSTOP), one
// stopped before the show starts, one that dies and comes back (and a PipeWire server that does,
// under the layer's own PipeWire output). The show never waits for it: it starts, plays on the
// silent clock and leaves at once, and it goes back to the output when the server answers
// again. Each case that plays in this process shuts SDL down after it, and the layer opens its
// output again for the next.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "driver/display.h"
#include "driver/frame_loop.h"
#include "driver/present_lead.h"
#include "sound/sound.h"
#include "sound/sound_output_keeper.h"
#include "support/pulse.h"
#include "support/sounds.h"
#include "support/x11.h"

// Noise, so that every stretch of it is found in one place of the music only.
static std::vector<int16_t> noise(int frames)
{
    std::minstd_rand draw(777);
    std::uniform_int_distribution<int> sample(-6000, 6000);
    std::vector<int16_t> samples((size_t)frames * 2);
    for (int16_t &s : samples)
        s = (int16_t)sample(draw);
    return samples;
}

// The server's address through a link that can be pointed at another server's directory: what
// the output reconnects to after a server died is the one started in its place.
struct server_address {
    temp_dir dir;
    std::string link = dir.file("pulse");
    bool point_at(const sound_server &server)
    {
        std::string fresh = dir.file("pulse.new");
        unlink(fresh.c_str());
        return symlink(server.home.path.c_str(), fresh.c_str()) == 0 && rename(fresh.c_str(), link.c_str()) == 0;
    }
    std::string server() const { return "unix:" + link + "/native"; }
    // Points this process's clients at whichever server the link points at.
    void use(const char *sdl_driver) const
    {
        setenv("PULSE_SERVER", server().c_str(), 1);
        setenv("PIPEWIRE_RUNTIME_DIR", link.c_str(), 1);
        unsetenv("PIPEWIRE_REMOTE");
        setenv("SDL_AUDIODRIVER", sdl_driver, 1);
    }
};

// The position read again and again as the show's loop does, each reading a pass that waits
// as a present does: it never runs back, nor does the position the timeline chooses by, which
// leads it by the next present on the device and drops the lead on the silent clock.
struct position_watch {
    sound_stream *stream;
    int32_t last = 0, last_led = 0;
    std::string ran_back;
    explicit position_watch(sound_stream *watched) : stream(watched)
    {
        presents_follow_refresh = true;
        reset_present_lead(pass_clock_ns());
    }
    int32_t read()
    {
        int32_t now = sound_stream_time(stream);
        present_lead_pass_ended(pass_clock_ns(), 1);
        int32_t led = position_at_next_present(now);
        if (now < last && ran_back.empty())
            ran_back = "from " + std::to_string(last) + " ms to " + std::to_string(now) + " ms";
        if (led < last_led && ran_back.empty())
            ran_back = "led, from " + std::to_string(last_led) + " ms to " + std::to_string(led) + " ms on clock " +
                       std::to_string(sound_active_clock());
        last = now;
        last_led = led;
        return now;
    }
    // Polls until the position has moved on by `ms` and `also` holds.
    bool moves_on(int32_t ms, const std::function<bool()> &also = [] { return true; })
    {
        int32_t from = read();
        return wait_for([&] { return read() >= from + ms && also(); });
    }
};

// Records the server's output until the position has moved on by a second on the output, then
// looks for the music in it.
static void expect_music_heard(const sound_server &server, position_watch &watch, const std::vector<int16_t> &music)
{
    monitor_recording recording;
    ASSERT_TRUE(recording.start(server)) << recording.error;
    ASSERT_TRUE(watch.moves_on(1000)) << "the position stopped at " << watch.last << " ms";
    ASSERT_TRUE(recording.wait_heard(monotonic_now_ns(), 60000)) << "the monitor recorded nothing within a minute";
    recording.stop();
    heard_map map = map_heard_music(recording, music);
    EXPECT_FALSE(map.pieces.empty()) << "the music is not in what the server played";
}

static void use_server(const std::string &address)
{
    setenv("PULSE_SERVER", address.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
}

TEST(sound_server, stopped_before_the_start_the_music_plays_silently_then_moves_to_the_output)
{
    pulse_server server;
    ASSERT_FALSE(server.server.empty()) << server.error;
    temp_dir dir;
    std::vector<int16_t> music = noise(44100 * 30);
    ASSERT_TRUE(write_sound(dir.file("noise.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, music));
    use_server(server.server);
    kill(server.pid, SIGSTOP);
    sound_init(44100, 32, 0);  // returns without the server
    sound_stream *stream = sound_stream_open(dir.file("noise.wav").c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(sound_stream_play(0, stream));
    EXPECT_EQ(sound_active_clock(), SOUND_CLOCK_SILENT);
    position_watch watch{stream};
    bool silent_run = watch.moves_on(500);
    kill(server.pid, SIGCONT);
    ASSERT_TRUE(silent_run) << "the silent clock stopped at " << watch.last << " ms";
    ASSERT_TRUE(wait_for([&] { watch.read(); return sound_active_clock() == SOUND_CLOCK_DEVICE; }))
        << "the music did not move to the output once the server answered; position " << watch.last << " ms";
    ASSERT_NO_FATAL_FAILURE(expect_music_heard(server, watch, music));
    EXPECT_EQ(watch.ran_back, "") << "the position ran back";
    sound_stream_close(stream);
    SDL_Quit();
}

// The server killed mid-show: the position goes on silently from where the music was heard, and
// the music comes back on the output, through the same output, once another server answers there.
static void music_comes_back_after_the_server_died(const server_case &c)
{
    std::vector<int16_t> music = noise(44100 * 60);
    temp_dir dir;
    ASSERT_TRUE(write_sound(dir.file("noise.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, music));
    server_address address;
    auto first = std::make_unique<sound_server>(c.kind);
    if (first->missing)
        GTEST_SKIP() << first->error;
    ASSERT_FALSE(first->server.empty()) << first->error;
    ASSERT_TRUE(address.point_at(*first));
    address.use(c.sdl_driver);
    sound_init(44100, 32, 0);
    sound_stream *stream = sound_stream_open(dir.file("noise.wav").c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(sound_stream_play(0, stream));
    position_watch watch{stream};
    ASSERT_TRUE(wait_for([&] { watch.read(); return sound_active_clock() == SOUND_CLOCK_DEVICE; }))
        << "no " << c.output << " output with SDL_AUDIODRIVER=" << c.sdl_driver;
    EXPECT_STREQ(sound_output_name(), c.output);
    ASSERT_TRUE(watch.moves_on(1000)) << "the position stopped at " << watch.last << " ms";

    kill(first->pid, SIGKILL);
    ASSERT_TRUE(wait_for([&] { watch.read(); return sound_active_clock() == SOUND_CLOCK_SILENT; }))
        << "the layer did not see the server go; position " << watch.last << " ms";
    first.reset();
    EXPECT_TRUE(watch.moves_on(500)) << "the silent clock stopped at " << watch.last << " ms";

    sound_server second(c.kind);
    ASSERT_FALSE(second.server.empty()) << second.error;
    ASSERT_TRUE(address.point_at(second));
    ASSERT_TRUE(wait_for([&] { watch.read(); return sound_active_clock() == SOUND_CLOCK_DEVICE; }))
        << "the music did not come back on the new server; position " << watch.last << " ms";
    EXPECT_STREQ(sound_output_name(), c.output);
    ASSERT_NO_FATAL_FAILURE(expect_music_heard(second, watch, music));
    EXPECT_EQ(watch.ran_back, "") << "the position ran back";
    sound_stream_close(stream);
    SDL_Quit();
}

TEST(sound_server, music_comes_back_on_the_output_when_the_server_comes_back_after_it_died)
{
    music_comes_back_after_the_server_died(server_cases[0]);  // PulseAudio, through SDL
}

TEST(sound_server, music_comes_back_on_the_pipewire_output_when_pipewire_comes_back_after_it_died)
{
    music_comes_back_after_the_server_died(server_cases[2]);  // PipeWire, through the layer's own output
}

enum quit_by { by_escape, by_sigterm };
enum quit_moment {
    while_playing,           // the server stopped once the show plays on it
    at_the_opening_picture,  // the server stopped before the start, as for all that follow
    as_the_window_opens,     // the start-up under way: the music is opened next
};
struct leave_case {
    const char *name;
    quit_moment when;
    quit_by how;
};
static void PrintTo(const leave_case &c, std::ostream *out) { *out << c.name; }

class leaving : public ::testing::TestWithParam<leave_case> {};

static long ms_since(std::chrono::steady_clock::time_point from)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
}

// The whole show on an X server, its output on a server that stops answering: Escape or the
// close request SDL makes of SIGTERM ends it at once with status 0, where SDL would wait for
// its audio thread, and that for the server, for good; and a start without the server does not
// wait for it, neither for the opening picture nor for leaving.
TEST_P(leaving, the_show_ends_at_once_with_status_0_whatever_the_server_does)
{
    const leave_case c = GetParam();
    pulse_server server;
    ASSERT_FALSE(server.server.empty()) << server.error;
    temp_dir show_dir;
    copy_test_data(show_dir.file("data"));
    xvfb x("800x600x24");
    ASSERT_TRUE(x.ready);
    struct let_go {
        int pid;
        ~let_go() { kill(pid, SIGCONT); }  // before the server is stopped for good
    } continued{server.pid};
    if (c.when != while_playing)
        kill(server.pid, SIGSTOP);
    auto started = std::chrono::steady_clock::now();
    show_process show({"SDL_VIDEODRIVER=x11", "DISPLAY=" + x.display, "SDL_AUDIODRIVER=pulseaudio",
                       "PULSE_SERVER=" + server.server}, show_dir.path);
    if (c.when == as_the_window_opens) {
        ASSERT_TRUE(wait_for([&] { return !show_window(x.display, show.pid, 800, 600).empty() || !show.running(); }) &&
                    show.running())
            << "waited for the show's window; last seen " << describe(screenshot(x.display));
    } else {
        image opening = load_picture_file(show_dir.file("data/nuv001.nuv"));
        ASSERT_TRUE(wait_for([&] { return picture_match(screenshot(x.display), opening) > 0.999 || !show.running(); }) &&
                    show.running())
            << "waited for the opening picture; last seen " << describe(screenshot(x.display));
        printf("the opening picture came %ld ms after the start\n", ms_since(started));
    }
    if (c.when == while_playing) {
        auto plays = [&] {
            return run_program({"/bin/sh", "-c", "pactl list short sink-inputs | grep -q ."},
                               {"PULSE_SERVER=" + server.server}, "").status == 0;
        };
        ASSERT_TRUE(wait_for([&] { return plays() || !show.running(); }) && show.running())
            << "waited for the show to play on the server";
        kill(server.pid, SIGSTOP);
    }
    auto asked = std::chrono::steady_clock::now();
    // Ten seconds: far beyond what leaving takes, far short of what a wait for the server does.
    // A key pressed as the window opens can come before the window has the keyboard: pressed
    // again until the show ends.
    int status = -1;
    if (c.how == by_escape) {
        wait_for([&] { return !show.running() || !xdotool(x.display, "key Escape"); }, 10000);
    } else {
        kill(show.pid, SIGTERM);
    }
    status = show.wait_exit(10000);
    long took = ms_since(asked);
    EXPECT_EQ(status, 0) << "the show had not ended " << took << " ms after it was asked to";
    EXPECT_EQ(read_bytes(show.io.file("err")), "") << "nothing printed";
    printf("the show ended %ld ms after it was asked to\n", took);
}

INSTANTIATE_TEST_SUITE_P(stopped_server, leaving,
    ::testing::Values(leave_case{"escape_while_playing", while_playing, by_escape},
                      leave_case{"sigterm_while_playing", while_playing, by_sigterm},
                      leave_case{"escape_after_a_start_without_the_server", at_the_opening_picture, by_escape},
                      leave_case{"escape_as_the_window_opens_without_the_server", as_the_window_opens, by_escape},
                      leave_case{"sigterm_as_the_window_opens_without_the_server", as_the_window_opens, by_sigterm}),
    [](const auto &info) { return std::string(info.param.name); });
