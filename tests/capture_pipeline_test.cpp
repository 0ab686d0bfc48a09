// The capture's speed-ups change no pixel: the lossless master decodes to every screen over
// stills, the trail and the rings; an unchanged screen costs the file next to nothing, in the
// master and in the MP4; and pictures drawn in bands on many threads equal those drawn on one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "capture/bands.h"
#include "capture/capture.h"
#include "capture/picture.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "support/files.h"
#include "support/screen_pixels.h"
#include "support/master_replay.h"
#include "support/media_decode.h"
#include "support/process.h"

// Each video packet's size, key flag and time stamp (in the stream's units), in file order.
struct packet_sizes {
    std::vector<int> bytes;
    std::vector<bool> key;
    std::vector<int64_t> pts;
    AVRational time_base = {0, 1};
};

// A frame whose screen repeats the one before is coded in fewer bytes than these: lossless, a
// 64th of the raw 800x600 frame (x264 leaves blocks of some pictures uncopied at qp 0); lossy,
// a few skipped blocks.
constexpr int small_lossless_bytes = 800 * 600 * 3 / 64, small_frame_bytes = 200;

static packet_sizes read_video_packets(const std::string &path)
{
    packet_sizes sizes;
    AVFormatContext *media = open_media(path);
    if (!media)
        return sizes;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(media, packet) >= 0) {
        if (media->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            sizes.bytes.push_back(packet->size);
            sizes.key.push_back(packet->flags & AV_PKT_FLAG_KEY);
            sizes.pts.push_back(packet->pts);
            sizes.time_base = media->streams[packet->stream_index]->time_base;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&media);
    return sizes;
}

class capture_pipeline : public ::testing::Test {
protected:
    temp_dir show;
    std::string here;
    void SetUp() override
    {
        copy_test_data(show.file("data"));
        char dir[4096];
        ASSERT_NE(getcwd(dir, sizeof dir), nullptr);
        here = dir;
    }
    void TearDown() override { EXPECT_EQ(chdir(here.c_str()), 0); }
    void capture(const std::vector<std::string> &arguments)
    {
        std::vector<std::string> argv = {NUVCAPTURE_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        run_result r = run_program(argv, {}, show.path);
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

// Ten frames a second through the first seconds of the rings: the opening and first picture
// (each screen repeated for seconds), the trail, the second picture and the rings. The show
// replayed here pass by pass tells each frame's screen and whether it repeats the one before;
// every frame is coded at its own time and shows its screen exactly, and a repeated screen
// costs a few bytes but at the key frames (one each 2 s).
TEST_F(capture_pipeline, lossless_master_is_every_screen_and_a_repeated_screen_costs_little)
{
    constexpr int fps = 10, seconds = 64, total = fps * seconds;
    capture({"-o", "m.mkv", "--fps", std::to_string(fps), "--seconds", std::to_string(seconds)});
    ASSERT_EQ(chdir(show.path.c_str()), 0);
    start_capture_show(1);
    std::vector<uint16_t> last;
    int repeats = 0, coded_repeats = 0;
    int frames_in[10] = {}, unequal_in[10] = {};  // by scene
    master_replay replay = replay_against_master(show.file("m.mkv"), fps, total, [&](int, bool equal, bool coded) {
        std::vector<uint16_t> now(800 * 600);
        for (int y = 0; y < 600; y++)
            memcpy(&now[(size_t)y * 800], (const uint8_t *)screen->pixels + (size_t)y * screen->pitch, 800 * 2);
        frames_in[scene]++;
        unequal_in[scene] += !equal;
        if (now == last) {
            repeats++;
            coded_repeats += coded;
        }
        last = std::move(now);
    });
    EXPECT_TRUE(replay.decoded);
    EXPECT_EQ(replay.off_grid, 0);
    EXPECT_EQ(replay.last_coded, total - 1);  // the last frame is coded: the video lasts to the end
    EXPECT_EQ(replay.passes, total);
    for (scene_id s : {scene_opening, scene_first_picture, scene_sine_trail, scene_second_picture, scene_rings}) {
        EXPECT_GT(frames_in[s], 5) << "scene " << s;
        EXPECT_EQ(unequal_in[s], 0) << "frames unlike the screen in scene " << s << " of " << frames_in[s];
    }
    EXPECT_GT(repeats, 150);  // the opening, the first and the second picture
    EXPECT_EQ(coded_repeats, repeats);
    EXPECT_EQ(replay.coded, total);
    packet_sizes packets = read_video_packets(show.file("m.mkv"));
    ASSERT_EQ((int)packets.bytes.size(), total);
    int small = 0;
    for (int bytes : packets.bytes)
        small += bytes < small_lossless_bytes;
    EXPECT_GE(small, repeats - total / (2 * fps));
}

// Six seconds of the opening picture at 1080p, each time stamp on the 1/30 s grid. The MP4 codes
// every frame, the picture's repeats in a few bytes each but at the key frames (one each 2 s).
// With --vfr it codes the first frames, the picture once more finer, and the closing frames;
// the frames between are left out, the frame before standing until the next one's time stamp.
TEST_F(capture_pipeline, mp4_codes_a_standing_screen_in_a_handful_of_frames)
{
    capture({"-o", "c.mp4", "--size", "1080p", "--fps", "30", "--seconds", "6"});
    packet_sizes every = read_video_packets(show.file("c.mp4"));
    ASSERT_EQ(every.bytes.size(), 180u);
    EXPECT_GE(std::count_if(every.bytes.begin(), every.bytes.end(), [](int b) { return b < small_frame_bytes; }),
              180 - 3 * 3 - 1);  // the key frames and two after each (x264 refines them), the finer one
    capture({"-o", "s.mp4", "--vfr", "--size", "1080p", "--fps", "30", "--seconds", "6"});
    packet_sizes packets = read_video_packets(show.file("s.mp4"));
    ASSERT_GE(packets.bytes.size(), 4u);
    EXPECT_LE(packets.bytes.size(), 8u);
    std::vector<int64_t> frames;
    for (int64_t pts : packets.pts) {
        int64_t n = av_rescale_q(pts, packets.time_base, AVRational{1, 30});
        EXPECT_EQ(av_rescale_q(n, AVRational{1, 30}, packets.time_base), pts) << "off the grid";
        frames.push_back(n);
    }
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames.front(), 0);
    EXPECT_EQ(frames.back(), 179);  // the last frame is coded: the video lasts to the end
    EXPECT_TRUE(packets.key[0]);
}

struct picture_case {
    const char *name;
    capture_format format;
    int width, height;
};

static std::vector<uint8_t> drawn_bytes(const capture_options &options)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(picture_open(options));
    AVFrame *frame = picture_new(options);
    EXPECT_NE(frame, nullptr);
    if (!frame)
        return bytes;
    EXPECT_TRUE(picture_draw(options, frame));
    for (int plane = 0; plane < 3 && frame->data[plane]; plane++) {
        int rows = plane && frame->format == AV_PIX_FMT_YUV420P ? frame->height / 2 : frame->height;
        int row_bytes = frame->format == AV_PIX_FMT_YUV420P ? (plane ? frame->width / 2 : frame->width) : frame->width * 4;
        for (int row = 0; row < rows; row++)
            bytes.insert(bytes.end(), frame->data[plane] + (size_t)row * frame->linesize[plane],
                         frame->data[plane] + (size_t)row * frame->linesize[plane] + row_bytes);
    }
    av_frame_free(&frame);
    picture_close();
    return bytes;
}

// A screen of random pixels, every one unlike its neighbours, drawn in one band and in 2, 3
// and 7 bands (band edges fall at different rows each time): each size and form gives the same
// bytes.
TEST(capture_bands, pictures_drawn_in_bands_equal_the_picture_drawn_in_one)
{
    const picture_case cases[] = {
        {"800x600 YUV", capture_mp4, 800, 600},    {"800x600 RGB", capture_mkv, 800, 600},
        {"1080p", capture_mp4, 1920, 1080},        {"2160p", capture_mp4, 3840, 2160},
        {"odd fit 1000x562", capture_raw, 1000, 562},
    };
    SDL_Surface *shown = screen;
    screen = random_screen(5);
    ASSERT_NE(screen, nullptr);
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.name);
        capture_options options;
        options.format = c.format;
        options.width = c.width;
        options.height = c.height;
        bands_start(1);
        std::vector<uint8_t> one = drawn_bytes(options);
        ASSERT_FALSE(one.empty());
        for (int count : {2, 3, 7}) {
            bands_start(count);
            EXPECT_TRUE(drawn_bytes(options) == one) << count << " bands";
        }
    }
    bands_stop();
    SDL_FreeSurface(screen);
    screen = shown;
}
