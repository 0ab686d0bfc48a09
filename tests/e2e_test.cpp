// The whole show as a person runs it: the built program on a real X server, its scenes in
// screenshots, its music in the file SDL's disk audio driver writes, ended with real keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "sound/sound.h"
#include "x11_support.h"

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

// Music at about six times its speed: the disk driver waits 8 ms for every 46 ms buffer.
TEST_P(e2e, whole_show_plays_its_scenes_in_order_and_ends_on_escape)
{
    xvfb server(GetParam());
    ASSERT_FALSE(server.display.empty());
    image pictures[4] = {picture(1), picture(2), picture(3), picture(4)};
    show_process show(env(server.display, 8), show_dir.path);

    std::vector<scene_seen> order;
    bool end_seen = false;
    for (int shot_count = 0; shot_count < 3000 && !end_seen && show.running(); shot_count++) {
        image shot = screenshot(server.display);
        scene_seen seen = seen_none;
        const scene_seen picture_scenes[4] = {seen_opening, seen_first, seen_second, seen_end};
        for (int p = 0; p < 4 && seen == seen_none; p++)
            if (picture_match(shot, pictures[p]) > 0.98)
                seen = picture_scenes[p];
        if (seen == seen_none) {
            screen_kind kind = classify_effect(shot);
            seen = kind == looks_trail ? seen_trail : kind == looks_rings ? seen_rings : seen_none;
        }
        if (seen != seen_none && (order.empty() || order.back() != seen))
            order.push_back(seen);
        end_seen = seen == seen_end;
    }
    std::string course;
    for (scene_seen s : order)
        course += std::string(scene_names[s]) + " ";
    ASSERT_TRUE(end_seen) << course;
    for (size_t i = 1; i < order.size(); i++)
        EXPECT_LT(order[i - 1], order[i]) << course;
    for (scene_seen s : {seen_opening, seen_first, seen_trail, seen_second, seen_rings})
        EXPECT_NE(std::find(order.begin(), order.end(), s), order.end()) << scene_names[s] << " missing: " << course;

    // The end picture stays; keys and clicks other than Escape change nothing.
    sleep_ms(500);
    xdotool(server.display, "key a key space key Return click 1 click 3");
    sleep_ms(500);
    EXPECT_TRUE(show.running());
    EXPECT_GT(picture_match(screenshot(server.display), pictures[3]), 0.98);
    ASSERT_TRUE(xdotool(server.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(20000), 0);

    // The audio handed out starts with the music's own samples, after the silence before play.
    std::string audio = read_bytes(audio_file);
    sound_stream *music = sound_stream_open(show_dir.file("data/nuv000.nuv").c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(music, nullptr);
    std::vector<int16_t> expected(2 * 44100 * 2);
    sound_stream_read(music, expected.data(), 44100 * 2);
    sound_stream_close(music);
    size_t lead = 0;
    const int16_t *written = (const int16_t *)audio.data();
    size_t written_samples = audio.size() / 2;
    while (lead < written_samples && written[lead] == 0 && lead < (size_t)bytes_a_second)
        lead++;
    lead &= ~(size_t)1;  // a whole frame
    size_t first_sound = 0;
    while (first_sound < expected.size() && expected[first_sound] == 0)
        first_sound++;
    first_sound &= ~(size_t)1;
    ASSERT_GE(lead, first_sound);
    size_t start = lead - first_sound;
    ASSERT_GE(written_samples, start + expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(written[start + i], expected[i]) << "sample " << i;
}

TEST_P(e2e, opening_picture_is_on_screen_shortly_after_start)
{
    xvfb server(GetParam());
    show_process show(env(server.display, 46), show_dir.path);  // music at its own speed
    image opening = picture(1);
    double best = 0;
    for (int tries = 0; tries < 200 && best < 0.999; tries++) {
        best = std::max(best, picture_match(screenshot(server.display), opening));
        if (best < 0.999)
            sleep_ms(25);
    }
    EXPECT_GT(best, std::string(GetParam()) == "800x600x24" ? 0.999 : 0.98);
    xdotool(server.display, "key Escape");
    EXPECT_EQ(show.wait_exit(20000), 0);
}

// The window manager's close (Alt+F4 in openbox) and the signals SDL turns into a close request.
TEST_P(e2e, close_request_from_the_window_manager_or_a_signal_ends_the_show_with_status_0)
{
    for (const char *how : {"close", "SIGTERM", "SIGINT"}) {
        xvfb server(GetParam());
        show_process show(env(server.display, 46), show_dir.path);
        image opening = picture(1);
        for (int tries = 0; tries < 200 && picture_match(screenshot(server.display), opening) < 0.98; tries++)
            sleep_ms(25);
        if (std::string(how) == "close")
            xdotool(server.display, "key alt+F4");
        else
            kill(show.pid, std::string(how) == "SIGTERM" ? SIGTERM : SIGINT);
        EXPECT_EQ(show.wait_exit(20000), 0) << how;
    }
}

INSTANTIATE_TEST_SUITE_P(screens, e2e, ::testing::Values("800x600x24", "1024x768x24"),
                         [](const auto &info) { return std::string(info.param).substr(0, std::string(info.param).find('x', 5)); });
