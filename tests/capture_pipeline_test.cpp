// The capture's speed-ups change no pixel: the lossless master decodes to every screen over
// stills, the trail and the rings; an unchanged screen costs the file next to nothing, in the
// master and in the MP4; and pictures drawn in bands on many threads equal those drawn on one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "capture/bands.h"
#include "capture/capture.h"
#include "capture/picture.h"
#include "driver/display.h"
#include "driver/timeline.h"
#include "support/files.h"
#include "support/media_decode.h"
#include "support/process.h"

// Each video packet's size and key flag, in file order (the encoders here make no B-frames).
struct packet_sizes {
    std::vector<int> bytes;
    std::vector<bool> key;
};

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
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&media);
    return sizes;
}

// The screen's pixel as the master holds it: 5-6-5 widened by repeating each channel's top bits.
static uint32_t widened(uint16_t p)
{
    int r5 = p >> 11, g6 = p >> 5 & 63, b5 = p & 31;
    return (uint32_t)((r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2));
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
// replayed here pass by pass tells each frame's screen and whether it repeats the one before.
TEST_F(capture_pipeline, lossless_master_is_every_screen_and_a_repeated_screen_costs_a_few_bytes)
{
    constexpr int fps = 10, seconds = 64;
    capture({"-o", "m.mkv", "--fps", std::to_string(fps), "--seconds", std::to_string(seconds)});
    packet_sizes packets = read_video_packets(show.file("m.mkv"));
    ASSERT_EQ((int)packets.bytes.size(), fps * seconds);

    AVFormatContext *mkv = open_media(show.file("m.mkv"));
    ASSERT_NE(mkv, nullptr);
    ASSERT_EQ(chdir(show.path.c_str()), 0);
    start_capture_show(1);
    std::vector<int16_t> audio(2 * 44100);
    std::vector<uint16_t> last;
    int n = 0, repeats = 0, repeat_bytes = 0, largest_repeat = 0;
    int frames_in[10] = {}, unequal_in[10] = {};  // by scene
    bool decoded = decode_media(mkv, [&](const AVStream *stream, const AVFrame *frame) {
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            return;
        capture_pass();
        capture_audio(n, fps, audio.data());
        std::vector<uint16_t> now(800 * 600);
        for (int y = 0; y < 600; y++)
            memcpy(&now[(size_t)y * 800], (const uint8_t *)screen->pixels + (size_t)y * screen->pitch, 800 * 2);
        bool equal = frame->format == AV_PIX_FMT_GBRP && frame->width == 800 && frame->height == 600;
        for (int y = 0; equal && y < 600; y++)
            for (int x = 0; x < 800; x++)
                equal = equal && gbr_pixel(frame, x, y) == widened(now[(size_t)y * 800 + x]);
        frames_in[scene]++;
        unequal_in[scene] += !equal;
        if (now == last && !packets.key[n]) {
            repeats++;
            repeat_bytes += packets.bytes[n];
            largest_repeat = std::max(largest_repeat, packets.bytes[n]);
        }
        last = std::move(now);
        n++;
    });
    avformat_close_input(&mkv);
    EXPECT_TRUE(decoded);
    EXPECT_EQ(n, fps * seconds);
    for (scene_id s : {scene_opening, scene_first_picture, scene_sine_trail, scene_second_picture, scene_rings}) {
        EXPECT_GT(frames_in[s], 5) << "scene " << s;
        EXPECT_EQ(unequal_in[s], 0) << "frames unlike the screen in scene " << s << " of " << frames_in[s];
    }
    EXPECT_GT(repeats, 150);  // the opening, the first and the second picture
    EXPECT_LE(largest_repeat, 100);
    EXPECT_LE(repeat_bytes, 50 * repeats);
}

// Six seconds of the opening picture at 1080p: after each key frame the encoder refines the
// picture over a few frames, and then a repeat is little more than its headers.
TEST_F(capture_pipeline, mp4_codes_a_repeated_screen_in_a_few_bytes)
{
    capture({"-o", "s.mp4", "--size", "1080p", "--fps", "30", "--seconds", "6"});
    packet_sizes packets = read_video_packets(show.file("s.mp4"));
    ASSERT_EQ((int)packets.bytes.size(), 180);
    int64_t key_bytes = 0, other_bytes = 0;
    std::vector<int> others;
    for (size_t i = 0; i < packets.bytes.size(); i++) {
        (packets.key[i] ? key_bytes : other_bytes) += packets.bytes[i];
        if (!packets.key[i])
            others.push_back(packets.bytes[i]);
    }
    ASSERT_GT(others.size(), 170u);
    std::nth_element(others.begin(), others.begin() + others.size() / 2, others.end());
    EXPECT_LT(others[others.size() / 2], 1000) << "the median repeat's bytes";
    EXPECT_LT(other_bytes, key_bytes) << "all the repeats together cost less than the three key frames";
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
    screen = SDL_CreateRGBSurface(0, 800, 600, 16, 0xf800, 0x07e0, 0x001f, 0);
    ASSERT_NE(screen, nullptr);
    std::mt19937 random(5);
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
            ((uint16_t *)((uint8_t *)screen->pixels + (size_t)y * screen->pitch))[x] = (uint16_t)random();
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
