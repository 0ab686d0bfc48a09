// The offline capture: repeatable to the byte, as long as asked, each video frame the show's
// screen after that pass, scene changes on the frames the thresholds give, and a clean failure
// for an output it cannot write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "capture/capture.h"
#include "capture/y4m.h"
#include "driver/display.h"
#include "sound/sound.h"
#include "x11_support.h"

constexpr int fps = 2;
constexpr double seconds = 63;  // through the first rings frame at 2 frames a second
constexpr int frames = (int)(fps * seconds);
constexpr size_t frame_bytes = 6 + 800 * 600 * 3 / 2;  // "FRAME\n" and the three planes

static std::string header(int f) { return "YUV4MPEG2 W800 H600 F" + std::to_string(f) + ":1 Ip A1:1 C420jpeg\n"; }

// The first pass whose position is past a threshold: its scene acts from the next frame on.
static int choosing_pass(int32_t threshold_ms)
{
    for (int n = 0;; n++)
        if (sound_virtual_frames_at(n, fps) * 1000 / 44100 > threshold_ms)
            return n;
}

class capture : public ::testing::Test {
protected:
    static temp_dir *show;
    static std::string first_video, first_audio;
    static void SetUpTestSuite()
    {
        show = new temp_dir();
        copy_test_data(show->file("data"));
        for (const char *name : {"one", "two"}) {
            run_result r = run_program({NUVCAPTURE_PATH, "-o", name, "--fps", std::to_string(fps), "--seconds",
                                        std::to_string(seconds), "--seed", "7"},
                                       {}, show->path);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        first_video = read_bytes(show->file("one.y4m"));
        first_audio = read_bytes(show->file("one.wav"));
    }
    static void TearDownTestSuite() { delete show; }
    static std::string frame(int n)
    {
        return first_video.substr(header(fps).size() + (size_t)n * frame_bytes + 6, frame_bytes - 6);
    }
};
temp_dir *capture::show;
std::string capture::first_video, capture::first_audio;

TEST_F(capture, same_data_and_seed_give_identical_files_of_the_requested_span)
{
    EXPECT_TRUE(first_video == read_bytes(show->file("two.y4m")));
    EXPECT_TRUE(first_audio == read_bytes(show->file("two.wav")));
    ASSERT_EQ(first_video.compare(0, header(fps).size(), header(fps)), 0);
    EXPECT_EQ(first_video.size(), header(fps).size() + frames * frame_bytes);
    SF_INFO info = {};
    SNDFILE *wav = sf_open(show->file("one.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(info.frames, (sf_count_t)(seconds * 44100));
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    sf_close(wav);
    EXPECT_FALSE(std::filesystem::exists(show->file("one.y4m.part")));
}

TEST_F(capture, each_frame_is_the_shows_screen_after_its_pass_and_scenes_change_on_threshold_frames)
{
    const int first = choosing_pass(6803), trail = choosing_pass(20503), second = choosing_pass(54866),
              rings = choosing_pass(61739);
    ASSERT_EQ(rings + 1, frames - 1);  // the span ends on the first rings frame
    EXPECT_EQ(frame(0), frame(first));              // the opening stands
    EXPECT_NE(frame(first), frame(first + 1));      // the first picture
    EXPECT_EQ(frame(trail), std::string(800 * 600, (char)16) + std::string(2 * 400 * 300, (char)128));  // cleared
    EXPECT_NE(frame(second), frame(second + 1));    // the second picture

    // The same passes in this process, the screen converted after each.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(show->path.c_str()), 0);
    start_capture_show(7);
    std::vector<int16_t> audio(2 * 44100);
    yuv_frame yuv;
    for (int n = 0; n < frames; n++) {
        capture_pass();
        if (n == 0 || n == first + 1 || n == trail + 1 || n == trail + 5 || n == second + 1 || n == rings + 1) {
            screen_to_yuv(screen, &yuv);
            std::string mine((const char *)yuv.y.data(), yuv.y.size());
            mine.append((const char *)yuv.u.data(), yuv.u.size()).append((const char *)yuv.v.data(), yuv.v.size());
            EXPECT_TRUE(mine == frame(n)) << "frame " << n;
        }
        capture_audio(n, fps, audio.data());
    }
    ASSERT_EQ(chdir(here), 0);
}

TEST(capture_conversion, screen_colours_to_studio_range_yuv)
{
    struct { int r, g, b, y, u, v; } cases[] = {
        {0, 0, 0, 16, 128, 128}, {255, 255, 255, 235, 128, 128}, {255, 0, 0, 82, 90, 240},
        {0, 255, 0, 144, 54, 34}, {0, 0, 255, 41, 240, 110},
    };
    for (const auto &c : cases) {
        uint8_t y, u, v;
        rgb_to_yuv(c.r, c.g, c.b, &y, &u, &v);
        EXPECT_EQ(y, c.y) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }
}

TEST(capture_output, unwritable_path_gives_a_clear_message_and_no_file)
{
    temp_dir dir;
    write_bytes(dir.file("not_a_directory"), "x");
    run_result r = run_program({NUVCAPTURE_PATH, "-o", dir.file("not_a_directory/take"), "--seconds", "1"}, {}, dir.path);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot write " + dir.file("not_a_directory/take.y4m")), std::string::npos) << r.err;
    size_t files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}
