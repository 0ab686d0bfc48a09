// The whole show as a person runs it: the built program on a real X server, its scenes in
// screenshots, its music in the file SDL's disk audio driver writes, ended with real keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include "sound/sound.h"
#include "support/x11.h"

constexpr int bytes_a_second = 44100 * 4;  // 16-bit stereo

class e2e : public ::testing::TestWithParam<const char *> {
protected:
    temp_dir show_dir;
    std::string audio_file = show_dir.file("audio.raw");
    void SetUp() override { copy_test_data(show_dir.file("data")); }
    std::vector<std::string> env(const std::string &display, int disk_delay_ms)
    {
        return {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display, "SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + audio_file, "SDL_DISKAUDIODELAY=" + std::to_string(disk_delay_ms)};
    }
    image picture(int n) { return load_picture_file(show_dir.file("data/nuv00" + std::to_string(n) + ".nuv")); }
};

enum scene_seen { seen_opening, seen_first, seen_trail, seen_second, seen_rings, seen_end, seen_none };
static const char *const scene_names[] = {"opening", "first", "trail", "second", "rings", "end", "none"};

static scene_seen scene_of(const image &shot, const image pictures[4])
{
    const scene_seen picture_scenes[4] = {seen_opening, seen_first, seen_second, seen_end};
    for (int p = 0; p < 4; p++)
        if (picture_match(shot, pictures[p]) > 0.98)
            return picture_scenes[p];
    screen_kind kind = classify_effect(shot);
    return kind == looks_trail ? seen_trail : kind == looks_rings ? seen_rings : seen_none;
}

// The first sample of the first frame that is not silent.
static size_t first_sound_at(const int16_t *samples, size_t count)
{
    size_t at = 0;
    while (at < count && samples[at] == 0)
        at++;
    return at & ~(size_t)1;
}

// The test paces the show: it lets the music run on by two seconds (the disk driver's output
// growing by that much), stops the show, takes a screenshot, and so on, so that no scene can
// slip past between two screenshots however slow the machine is: the shortest, the opening,
// lasts 6.8 s. Between steps the music runs at about six times its speed: the disk driver waits
// 16 ms for every 93 ms buffer.
TEST_P(e2e, whole_show_plays_its_scenes_in_order_and_ends_on_escape)
{
    xvfb server(GetParam());
    ASSERT_TRUE(server.ready);
    image pictures[4] = {picture(1), picture(2), picture(3), picture(4)};
    show_process show(env(server.display, 16), show_dir.path);

    std::vector<scene_seen> order;
    std::string course;
    bool end_seen = wait_for([&] {
        long next = file_size(audio_file) + 2 * bytes_a_second;
        show.resume();
        bool stepped = wait_for([&] { return file_size(audio_file) >= next || !show.running(); });
        show.pause();
        scene_seen seen = scene_of(screenshot(server.display), pictures);
        if (seen != seen_none && (order.empty() || order.back() != seen)) {
            order.push_back(seen);
            course += std::string(scene_names[seen]) + " ";
        }
        return seen == seen_end || !stepped || !show.running();
    }, 2 * patience_ms) && !order.empty() && order.back() == seen_end;
    show.resume();
    ASSERT_TRUE(end_seen) << "waited for the end picture; scenes seen: " << course << "; music handed out: "
                          << file_size(audio_file) << " bytes"
                          << (show.running() ? "" : "; the show ended with status " + std::to_string(show.status));
    for (size_t i = 1; i < order.size(); i++)
        EXPECT_LT(order[i - 1], order[i]) << course;
    for (scene_seen s : {seen_opening, seen_first, seen_trail, seen_second, seen_rings})
        EXPECT_NE(std::find(order.begin(), order.end(), s), order.end()) << scene_names[s] << " missing: " << course;

    // The end picture stays; keys and clicks other than Escape change nothing.
    ASSERT_TRUE(xdotool(server.display, "key a key space key Return click 1 click 3"));
    EXPECT_EQ(keeps_showing(show, server.display,
                            [&](const image &shot) { return picture_match(shot, pictures[3]) > 0.98; }), "");
    ASSERT_TRUE(xdotool(server.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";

    // The audio handed out is silence, then the music's own samples. The output opens on a thread
    // of its own, and a show that starts to play before it answers goes on from where the music
    // has got to by then: on a busy machine the first milliseconds may be past.
    std::string audio = read_bytes(audio_file);
    sound_stream *music = sound_stream_open(show_dir.file("data/nuv000.nuv").c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(music, nullptr);
    std::vector<int16_t> expected(3 * 44100 * 2);
    sound_stream_read(music, expected.data(), 3 * 44100);
    sound_stream_close(music);
    const int16_t *written = (const int16_t *)audio.data();
    size_t written_samples = audio.size() / 2;
    size_t heard_from = first_sound_at(written, written_samples), music_from = first_sound_at(expected.data(), expected.size());
    ASSERT_LT(heard_from, (size_t)bytes_a_second) << "no sound in the first second handed out";
    const size_t compared = 2 * 44100 * 2, skip_bound = 44100 * 2;  // two seconds; a late output by up to one
    size_t skipped = 0;
    while (skipped < skip_bound &&
           !std::equal(written + heard_from, written + std::min(written_samples, heard_from + 256),
                       expected.begin() + music_from + skipped))
        skipped += 2;
    ASSERT_LT(skipped, skip_bound) << "the sound handed out is not the music's from any frame of its first second";
    ASSERT_GE(written_samples, heard_from + compared);
    for (size_t i = 0; i < compared; i++)
        ASSERT_EQ(written[heard_from + i], expected[music_from + skipped + i]) << "sample " << i << " after "
                                                                               << skipped / 2 << " frames skipped";
}

// Poll until the opening picture matches as well as the screen's size allows, then Escape.
TEST_P(e2e, opening_picture_is_on_screen_after_start)
{
    xvfb server(GetParam());
    ASSERT_TRUE(server.ready);
    show_process show(env(server.display, 93), show_dir.path);  // music at its own speed
    image opening = picture(1);
    double wanted = std::string(GetParam()) == "800x600x24" ? 0.999 : 0.98, best = 0;
    EXPECT_TRUE(wait_for([&] {
        best = std::max(best, picture_match(screenshot(server.display), opening));
        return best > wanted || !show.running();
    })) << "waited for the opening picture; best match " << best;
    EXPECT_GT(best, wanted);
    ASSERT_TRUE(xdotool(server.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
}

// The window manager's close (Alt+F4 in openbox) and the signals SDL turns into a close request,
// each sent once the show is up: its opening picture on screen, its own window given the focus.
TEST_P(e2e, close_request_from_the_window_manager_or_a_signal_ends_the_show_with_status_0)
{
    for (const char *how : {"close", "SIGTERM", "SIGINT"}) {
        SCOPED_TRACE(how);
        xvfb server(GetParam());
        ASSERT_TRUE(server.ready);
        show_process show(env(server.display, 93), show_dir.path);
        image opening = picture(1);
        ASSERT_TRUE(wait_for([&] { return picture_match(screenshot(server.display), opening) > 0.98 || !show.running(); }) &&
                    show.running())
            << "waited for the opening picture; last seen " << describe(screenshot(server.display));
        if (std::string(how) == "close") {
            // The show's final window, given the focus: not whichever window had it last.
            int w = 0, h = 0;
            sscanf(GetParam(), "%dx%d", &w, &h);
            std::string window, active;
            ASSERT_TRUE(wait_for([&] { return !(window = show_window(server.display, show.pid, w, h)).empty(); }))
                << "waited for the show's one full-screen window";
            ASSERT_TRUE(wait_for([&] {
                active = xdotool_output(server.display, "windowactivate --sync " + window + " getactivewindow");
                return active == window + "\n";
            })) << "waited for the window manager to focus the show's window " << window << "; focused: " << active;
            // The key goes through the X server and the window manager: on a loaded machine a
            // press can be lost before the window manager takes it, so it is pressed again until
            // the show ends (a close request, once delivered, always ends it).
            int presses = 0;
            auto next_press = std::chrono::steady_clock::now();
            EXPECT_TRUE(wait_for([&] {
                if (std::chrono::steady_clock::now() >= next_press) {
                    presses += xdotool(server.display, "key alt+F4") ? 1 : 0;
                    next_press += std::chrono::seconds(2);
                }
                return !show.running();
            })) << "waited for the show to end after " << presses << " presses of Alt+F4";
        } else {
            kill(show.pid, std::string(how) == "SIGTERM" ? SIGTERM : SIGINT);
        }
        EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end";
    }
}

// A window over the still opening picture, then gone: on a desktop without a compositor the
// show's window is to be painted again, the picture whole, as before.
TEST_P(e2e, a_still_picture_comes_back_whole_after_a_window_covered_it)
{
    struct { const char *name; std::vector<std::string> cover; } covers[] = {
        {"a dialog over part of it", {"xmessage", "-geometry", "600x400+200+150", "hi"}},
        {"a window over all of it", {"xlogo", "-geometry", "1920x1200+0+0"}},
    };
    xvfb server(GetParam());
    ASSERT_TRUE(server.ready);
    show_process show(env(server.display, 3000), show_dir.path);  // the opening lasts over three minutes
    image opening = picture(1);
    double wanted = std::string(GetParam()) == "800x600x24" ? 0.999 : 0.98;
    ASSERT_TRUE(wait_for([&] { return picture_match(screenshot(server.display), opening) > wanted || !show.running(); }) &&
                show.running())
        << "waited for the opening picture; last seen " << describe(screenshot(server.display));
    for (const auto &c : covers) {
        SCOPED_TRACE(c.name);
        process_options options;
        options.out = options.err = "/dev/null";
        options.env = {"DISPLAY=" + server.display};
        options.search_path = true;
        child_process cover(c.cover, options);
        double match = 1;
        ASSERT_TRUE(wait_for([&] { return (match = picture_match(screenshot(server.display), opening)) < 0.95 ||
                                          !cover.running(); }) && cover.running())
            << "waited for the cover to show; the picture still matches " << match;
        cover.stop(SIGKILL, patience_ms);
        EXPECT_TRUE(wait_for([&] { return (match = picture_match(screenshot(server.display), opening)) > wanted ||
                                          !show.running(); }) && show.running())
            << "waited for the opening picture to be whole again; it matches " << match;
    }
    ASSERT_TRUE(xdotool(server.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
}

INSTANTIATE_TEST_SUITE_P(screens, e2e, ::testing::Values("800x600x24", "1024x768x24"),
                         [](const auto &info) { return std::string(info.param).substr(0, std::string(info.param).find('x', 5)); });
