// Start-up failures of the real program: their one message, their exit status.
#include <gtest/gtest.h>

#include "support/x11.h"

static run_result run_show(const std::vector<std::string> &env, long data_limit = 0)
{
    temp_dir cwd;
    return run_program({NUVDEMO_PATH}, env, cwd.path, data_limit);
}

TEST(startup, display_library_that_cannot_start_prints_its_error_and_exits_1)
{
    run_result r = run_show({"SDL_VIDEODRIVER=no-such-driver"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to init SDL: no-such-driver not available\n");
}

// Over ssh, say: no driver chosen and no display to be reached. Unset names are removed.
TEST(startup, no_display_and_no_driver_chosen_says_so_and_exits_1_instead_of_running_unseen)
{
    for (const char *display : {"DISPLAY", "DISPLAY=:59999"}) {  // none named, or none behind the name
        SCOPED_TRACE(display);
        run_result r = run_show({"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", display, "SDL_AUDIODRIVER=dummy"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("Unable to init SDL: no display found", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    }
}

TEST(startup, video_mode_that_cannot_be_set_prints_its_error_and_exits_1)
{
    xvfb eight_bit_server("640x480x8", false);  // no renderer can draw a 16-bit screen on it
    ASSERT_FALSE(eight_bit_server.display.empty());
    run_result r = run_show({"SDL_VIDEODRIVER=x11", "DISPLAY=" + eight_bit_server.display});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("OKU FRYS! 800x600 video: ", 0), 0u) << r.out;
    EXPECT_GT(r.out.size(), std::string("OKU FRYS! 800x600 video: \n").size());
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#endif

TEST(startup, ring_map_without_memory_says_out_of_memory_before_any_display)
{
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator ignores the data limit";
#endif
    // Had the display been reached, the unknown driver would have printed its own message.
    run_result r = run_show({"SDL_VIDEODRIVER=no-such-driver"}, 3000000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Out of memory\n");
    EXPECT_EQ(r.out, "");
}

// A desktop without a session's runtime folder, or with one where no sound server runs: the
// show starts without a Wayland compositor or a PipeWire server to ask for, falls back to SDL's
// audio, and on to ALSA with no card, and none of those libraries' messages reaches the terminal.
TEST(startup, only_the_show_speaks_when_no_session_or_sound_server_is_there)
{
    temp_dir empty_runtime;
    struct { const char *name; std::string runtime; } cases[] = {
        {"no XDG_RUNTIME_DIR", "XDG_RUNTIME_DIR"},
        {"a runtime folder with no server in it", "XDG_RUNTIME_DIR=" + empty_runtime.path},
    };
    xvfb x("800x600x24");
    ASSERT_TRUE(x.ready);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir show_dir;
        copy_test_data(show_dir.file("data"));
        show_process show({c.runtime, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "WAYLAND_DISPLAY", "PULSE_SERVER",
                           "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE", "DISPLAY=" + x.display}, show_dir.path);
        image opening = load_picture_file(show_dir.file("data/nuv001.nuv"));
        EXPECT_TRUE(wait_for([&] { return picture_match(screenshot(x.display), opening) > 0.999 || !show.running(); }) &&
                    show.running())
            << "waited for the opening picture; last seen " << describe(screenshot(x.display));
        kill(show.pid, SIGTERM);
        EXPECT_EQ(show.wait_exit(60000), 0);
        EXPECT_EQ(read_bytes(show.io.file("err")), "");
        EXPECT_EQ(read_bytes(show.io.file("out")), "");
    }
}

// What the window manager does as the show starts, and what is asked of the show then: a desktop
// session's autostart starts both at once. Whatever the manager does, the show comes up or says
// why with status 1, and a signal at start-up ends it.
enum manager_moment {
    starting_at_the_same_instant,  // openbox has just set _NET_SUPPORTING_WM_CHECK
    stopped_then_killed,           // stopped as the show asks for its window, then gone
    stopped_for_good,              // it holds the show's window and never answers
};
struct start_case {
    const char *name;
    manager_moment manager;
    int signal;       // sent once the show's window exists; 0: none
    int status;       // the show's exit status; -1: it comes up, showing the opening picture
};
static void PrintTo(const start_case &c, std::ostream *out) { *out << c.name; }

class window_manager_at_start : public ::testing::TestWithParam<start_case> {};

// Asked again and again in one shell, so that the show starts within milliseconds of it: from
// 30 ms later on the race is over.
static bool window_manager_checked(const std::string &display)
{
    const char *ask = "for n in $(seq 5000); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && exit 0; done;"
                      " exit 1";
    return run_program({"/bin/sh", "-c", ask}, {"DISPLAY=" + display}, "").status == 0;
}

// Seconds the show may take to come up or say why: its second start waits 8 s for the display.
constexpr int start_deadline_ms = 40000;

TEST_P(window_manager_at_start, the_show_comes_up_or_says_why_and_ends_when_asked)
{
    const start_case c = GetParam();
    temp_dir show_dir;
    copy_test_data(show_dir.file("data"));
    image opening = load_picture_file(show_dir.file("data/nuv001.nuv"));
    int runs = c.manager == starting_at_the_same_instant ? 3 : 1;  // a race: tried more than once
    for (int run = 0; run < runs; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        xvfb x("800x600x24", c.manager != starting_at_the_same_instant);
        ASSERT_FALSE(x.display.empty());
        struct go_on {
            child_process &manager;
            ~go_on() { manager.signal(SIGCONT); }  // a stopped manager would not take the end's SIGTERM
        } resumed{x.window_manager};
        if (c.manager == starting_at_the_same_instant) {
            process_options options;
            options.out = options.err = "/dev/null";
            options.env = {"DISPLAY=" + x.display};
            options.search_path = true;
            x.window_manager.start({"openbox", "--sm-disable"}, options);
            ASSERT_TRUE(window_manager_checked(x.display)) << "waited for openbox to set _NET_SUPPORTING_WM_CHECK";
        } else {
            x.window_manager.signal(SIGSTOP);
        }
        show_process show({"SDL_VIDEODRIVER=x11", "DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy"}, show_dir.path);
        if (c.manager != starting_at_the_same_instant) {
            ASSERT_TRUE(wait_for([&] { return !xdotool_output(x.display, "search --pid " + std::to_string(show.pid)).empty() ||
                                              !show.running(); }) && show.running())
                << "waited for the show's window";
        }
        if (c.manager == stopped_then_killed)
            x.window_manager.stop(SIGKILL, 0);
        if (c.signal)
            kill(show.pid, c.signal);
        if (c.status >= 0) {
            EXPECT_EQ(show.wait_exit(start_deadline_ms), c.status);
            std::string out = read_bytes(show.io.file("out"));
            if (c.status == 1) {
                EXPECT_EQ(out.rfind("OKU FRYS! 800x600 video: ", 0), 0u) << out;
                EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
            } else {
                EXPECT_EQ(out, "");
            }
            continue;
        }
        EXPECT_TRUE(wait_for([&] { return picture_match(screenshot(x.display), opening) > 0.999 || !show.running(); },
                             start_deadline_ms) && show.running())
            << "waited for the opening picture; last seen " << describe(screenshot(x.display)) << "; the show "
            << (show.running() ? "runs" : "ended with status " + std::to_string(show.status)) << ", printed "
            << read_bytes(show.io.file("out"));
        kill(show.pid, SIGTERM);
        EXPECT_EQ(show.wait_exit(patience_ms), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(start_up_moments, window_manager_at_start,
    ::testing::Values(start_case{"window_manager_starting_at_the_same_instant", starting_at_the_same_instant, 0, -1},
                      start_case{"window_manager_stopped_then_killed", stopped_then_killed, 0, -1},
                      start_case{"window_manager_that_never_answers", stopped_for_good, 0, 1},
                      start_case{"sigterm_while_the_window_manager_holds_the_window", stopped_for_good, SIGTERM, 0},
                      start_case{"sigint_while_the_window_manager_holds_the_window", stopped_for_good, SIGINT, 0},
                      start_case{"sighup_while_the_window_manager_holds_the_window", stopped_for_good, SIGHUP, 128 + SIGHUP}),
    [](const auto &info) { return std::string(info.param.name); });
