// The whole show on a real Wayland compositor (weston): on its X11 backend inside Xvfb, which
// gives it a seat, screenshots through the X server beneath; and on its headless backend, which
// has no seat and on which the display library cannot start.
#include <gtest/gtest.h>

#include <cstring>

#include "support/weston.h"
#include "support/x11.h"

constexpr int bytes_a_second = 44100 * 4;  // the disk driver's 16-bit stereo

static image picture(const temp_dir &show_dir, int n)
{
    return load_picture_file(show_dir.file("data/nuv00" + std::to_string(n) + ".nuv"));
}

// The show asked for Wayland, with no X server to fall back on: it plays on the compositor's
// output, a window as large as the X screen. The test paces the music as the X11 end-to-end test
// does, two seconds at a time: shorter than the opening (6.8 s) and the rings (27.5 s), so that
// neither can slip past between two screenshots. Until the opening is seen, half a second at a
// time: a compositor slowed by a busy machine (or by proot's traced system calls) may present
// the show's first frames a while after its music has started.
TEST(wayland, show_plays_full_screen_on_a_compositor_with_a_seat_and_ends_on_escape)
{
    if (!have_weston())
        GTEST_SKIP() << "weston is not installed (scripts/install-deps.sh tests installs it)";
    xvfb x_server("1024x768x24", false);
    ASSERT_TRUE(x_server.ready);
    weston compositor(x_server.display);
    ASSERT_EQ(compositor.error, "");
    temp_dir show_dir;
    copy_test_data(show_dir.file("data"));
    std::string audio = show_dir.file("audio.raw");
    std::vector<std::string> env = compositor.client_env();
    env.insert(env.end(), {"SDL_VIDEODRIVER=wayland", "DISPLAY=", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio,
                           "SDL_DISKAUDIODELAY=16"});
    show_process show(env, show_dir.path);

    image opening = picture(show_dir, 1), shot;
    double best = 0;
    bool opening_seen = false, rings_seen = wait_for([&] {
        long next = file_size(audio) + (opening_seen ? 2 * bytes_a_second : bytes_a_second / 2);
        show.resume();
        bool stepped = wait_for([&] { return file_size(audio) >= next || !show.running(); });
        show.pause();
        shot = screenshot(x_server.display);
        best = std::max(best, picture_match(shot, opening));
        opening_seen |= best > 0.98;
        return (opening_seen && classify_effect(shot) == looks_rings) || !stepped || !show.running();
    }, 2 * patience_ms);
    show.resume();
    EXPECT_TRUE(opening_seen) << "no opening picture; best match " << best;
    ASSERT_TRUE(rings_seen && show.running() && classify_effect(shot) == looks_rings)
        << "waited for a rings frame; last seen " << describe(shot) << "; music handed out: " << file_size(audio)
        << " bytes; the show said: " << read_bytes(show.io.file("out")) << read_bytes(show.io.file("err"));

    // Keys reach the compositor through its X window, under the pointer.
    ASSERT_TRUE(xdotool(x_server.display, "mousemove 512 384 key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
}

// weston's headless backend has no seat. Asked for Wayland with an X server set, the show plays
// there; with none, it says why it cannot start and ends with status 1, as with no display.
TEST(wayland, on_a_compositor_without_a_seat_the_show_takes_the_x_server_or_says_why_not)
{
    if (!have_weston())
        GTEST_SKIP() << "weston is not installed (scripts/install-deps.sh tests installs it)";
    weston headless("");
    ASSERT_EQ(headless.error, "");
    temp_dir show_dir;
    copy_test_data(show_dir.file("data"));
    std::vector<std::string> env = headless.client_env();
    env.insert(env.end(), {"SDL_AUDIODRIVER=dummy", "DISPLAY="});

    for (const char *driver : {"SDL_VIDEODRIVER=wayland", "SDL_VIDEODRIVER="}) {
        SCOPED_TRACE(driver);
        std::vector<std::string> alone = env;
        alone.push_back(driver);
        run_result result = run_program({NUVDEMO_PATH}, alone, show_dir.path);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_NE(result.out.find("Unable to init SDL: the Wayland compositor has no seat"), std::string::npos)
            << result.out;
    }

    xvfb x_server("800x600x24");
    ASSERT_TRUE(x_server.ready);
    env.insert(env.end(), {"SDL_VIDEODRIVER=wayland", "DISPLAY=" + x_server.display});
    show_process show(env, show_dir.path);
    image opening = picture(show_dir, 1);
    EXPECT_TRUE(wait_for([&] { return picture_match(screenshot(x_server.display), opening) > 0.98 || !show.running(); }) &&
                show.running())
        << "waited for the opening picture on the X server; last seen " << describe(screenshot(x_server.display))
        << "; the show said: " << read_bytes(show.io.file("out")) << read_bytes(show.io.file("err"));
    ASSERT_TRUE(xdotool(x_server.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
}
