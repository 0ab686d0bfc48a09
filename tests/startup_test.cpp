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
