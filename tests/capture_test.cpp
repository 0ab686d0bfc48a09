// The offline capture: repeatable to the byte, as long as asked, each video frame the show's
// screen after that pass, scene changes on the frames the thresholds give; each output format
// read back with FFmpeg's own demuxer and decoders; and the tool's behaviour on bad arguments,
// signals and outputs it cannot write.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "capture/arguments.h"
#include "capture/capture.h"
#include "capture/convert.h"
#include "capture/scale.h"
#include "capture/vector_paths.h"
#include "driver/display.h"
#include "sound/sound.h"
#include "support/files.h"
#include "support/master_replay.h"
#include "support/media_decode.h"
#include "support/process.h"
#include "support/screen_pixels.h"
#include "support/sounds.h"
#include "support/waiting.h"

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

static std::vector<int16_t> read_wav(const std::string &path)
{
    SF_INFO info = {};
    SNDFILE *wav = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<int16_t> samples((size_t)info.frames * 2);
    if (wav)
        sf_readf_short(wav, samples.data(), info.frames);
    sf_close(wav);
    return samples;
}

// Regular files below a directory, its data/ copy aside (and a --data copy named "mine").
static std::vector<std::string> outputs_in(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "data" &&
            entry.path().parent_path().filename() != "mine")
            found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

static long bytes_written(const std::string &dir)
{
    long total = 0;
    for (const std::string &name : outputs_in(dir))
        total += file_size(dir + "/" + name);
    return total;
}

// The capture started in a folder, its standard error into a file there.
static child_process start_capture(const std::string &dir, const std::vector<std::string> &args, const std::string &err)
{
    process_options options;
    options.cwd = dir;
    options.err = err;
    std::vector<std::string> argv = {NUVCAPTURE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return child_process(argv, options);
}

// Its exit status (128 + the signal that ended it), or -1 if it still runs a minute on.
static int end_of(child_process &capture) { return capture.wait_or_kill(60000); }

// Video frames in a capture at 2 fps: counted from the size of a .y4m; from a .mkv, the frame
// times up to the last frame decoded; -1 when it does not decode.
static int frames_in(const std::string &path)
{
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".y4m") == 0) {
        long body = file_size(path) - (long)header(2).size();
        return body >= 0 && body % (long)frame_bytes == 0 ? (int)(body / (long)frame_bytes) : -1;
    }
    AVFormatContext *media = open_media(path);
    int n = 0;
    bool decoded = media && decode_media(media, [&](const AVStream *stream, const AVFrame *frame) {
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            n = 1 + (int)av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 2});
    });
    avformat_close_input(&media);
    return decoded ? n : -1;
}

class capture : public ::testing::Test {
protected:
    static temp_dir *show;
    static std::string first_video, first_audio, first_said;
    static void SetUpTestSuite()
    {
        show = new temp_dir();
        copy_test_data(show->file("data"));
        for (const char *name : {"one", "two", "one.mkv", "two.mkv", "one.mp4"}) {
            run_result r = run_program({NUVCAPTURE_PATH, "-o", name, "--fps", std::to_string(fps), "--seconds",
                                        std::to_string(seconds), "--seed", "7"},
                                       {}, show->path);
            ASSERT_EQ(r.status, 0) << name << ": " << r.err;
            if (first_said.empty())
                first_said = r.err;
        }
        run_result r = run_program({NUVCAPTURE_PATH, "-o", "hd.mp4", "--size", "1080p", "--fps", "5", "--seconds",
                                    "2"},
                                   {}, show->path);
        ASSERT_EQ(r.status, 0) << r.err;
        r = run_program({NUVCAPTURE_PATH, "-o", "vfr.mp4", "--vfr", "--fps", std::to_string(fps), "--seconds",
                         std::to_string(seconds), "--seed", "7"},
                        {}, show->path);
        ASSERT_EQ(r.status, 0) << r.err;
        first_video = read_bytes(show->file("one.y4m"));
        first_audio = read_bytes(show->file("one.wav"));
    }
    static void TearDownTestSuite() { delete show; }
    static void check_mp4_against_the_raw_frames(const char *name, bool variable_rate);
    static std::string frame(int n)
    {
        return first_video.substr(header(fps).size() + (size_t)n * frame_bytes + 6, frame_bytes - 6);
    }
};
temp_dir *capture::show;
std::string capture::first_video, capture::first_audio, capture::first_said;

TEST_F(capture, same_data_and_seed_give_identical_files_of_the_requested_span)
{
    EXPECT_TRUE(first_video == read_bytes(show->file("two.y4m")));
    EXPECT_TRUE(first_audio == read_bytes(show->file("two.wav")));
    EXPECT_TRUE(read_bytes(show->file("one.mkv")) == read_bytes(show->file("two.mkv")));
    ASSERT_EQ(first_video.compare(0, header(fps).size(), header(fps)), 0);
    EXPECT_EQ(first_video.size(), header(fps).size() + frames * frame_bytes);
    SF_INFO info = {};
    SNDFILE *wav = sf_open(show->file("one.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(info.frames, (sf_count_t)(seconds * 44100));
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    sf_close(wav);
    std::vector<std::string> made = {"hd.mp4",  "one.mkv", "one.mp4", "one.wav",
                                     "one.y4m", "two.mkv", "two.wav", "two.y4m", "vfr.mp4"};
    EXPECT_EQ(outputs_in(show->path), made);  // and no temporary file left
}

// Standard error is a file here: a plain line at each quarter, no bar redrawn in place.
TEST_F(capture, progress_is_a_few_plain_lines_off_a_terminal)
{
    for (const char *line : {"nuvcapture: data from data/ in the working directory\n", " 25%  32/126 frames",
                             " 50%  63/126 frames", " 75%  95/126 frames", "100%  126/126 frames",
                             "wrote one.y4m and one.wav: 126 frames at 2 fps\n"})
        EXPECT_NE(first_said.find(line), std::string::npos) << line << " in:\n" << first_said;
    EXPECT_EQ(std::count(first_said.begin(), first_said.end(), '\n'), 6) << first_said;
    EXPECT_EQ(first_said.find('\r'), std::string::npos);
}

// The lossless file drives the show here, pass by pass: each decoded frame must be the screen
// after its pass, and the decoded FLAC the music that the WAV holds.
TEST_F(capture, each_frame_is_the_shows_screen_after_its_pass_and_scenes_change_on_threshold_frames)
{
    const int first = choosing_pass(6803), trail = choosing_pass(20503), second = choosing_pass(54866),
              rings = choosing_pass(61739);
    ASSERT_EQ(rings + 1, frames - 1);  // the span ends on the first rings frame
    EXPECT_EQ(frame(0), frame(first));              // the opening stands
    EXPECT_NE(frame(first), frame(first + 1));      // the first picture
    EXPECT_EQ(frame(trail), std::string(800 * 600, (char)16) + std::string(2 * 400 * 300, (char)128));  // cleared
    EXPECT_NE(frame(second), frame(second + 1));    // the second picture

    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(show->path.c_str()), 0);
    start_capture_show(7);
    yuv_frame yuv;
    int unequal_frames = 0;
    master_replay replay = replay_against_master(show->file("one.mkv"), fps, frames, [&](int n, bool equal, bool) {
        unequal_frames += !equal;
        if (n == 0 || n == first + 1 || n == trail + 1 || n == trail + 5 || n == second + 1 || n == rings + 1) {
            screen_to_yuv(screen, &yuv);
            std::string mine((const char *)yuv.y.data(), yuv.y.size());
            mine.append((const char *)yuv.u.data(), yuv.u.size()).append((const char *)yuv.v.data(), yuv.v.size());
            EXPECT_TRUE(mine == frame(n)) << "frame " << n;
        }
    });
    ASSERT_EQ(chdir(here), 0);
    EXPECT_TRUE(replay.decoded);
    EXPECT_EQ(replay.off_grid, 0);  // each frame a time of its own, on the 1/fps grid
    EXPECT_EQ(replay.coded, frames);  // the still stretches too: an editor wants every frame
    EXPECT_EQ(replay.passes, frames);
    EXPECT_EQ(unequal_frames, 0);
    EXPECT_TRUE(replay.audio == read_wav(show->file("one.wav"))) << replay.audio.size() << " samples decoded";
    AVFormatContext *mkv = open_media(show->file("one.mkv"));
    ASSERT_NE(mkv, nullptr);
    EXPECT_EQ(mkv->streams[0]->avg_frame_rate.num, fps * mkv->streams[0]->avg_frame_rate.den);
    EXPECT_EQ(mkv->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(mkv->streams[1]->codecpar->codec_id, AV_CODEC_ID_FLAC);
    avformat_close_input(&mkv);
}

struct mp4_read {
    AVFormatContext *media = nullptr;
    // The Y plane, rows packed, at each frame time of the capture's rate: a frame coded once
    // stands until the next one's time stamp, as a decoder at that rate repeats it.
    std::vector<std::vector<uint8_t>> luma;
    int coded = 0, off_grid = 0;  // frames decoded; time stamps not on the 1/fps grid
    std::vector<float> left;      // the decoded audio's left channel
    ~mp4_read() { avformat_close_input(&media); }
};

static void read_mp4(const std::string &path, int fps, mp4_read *mp4)
{
    mp4->media = open_media(path);
    ASSERT_NE(mp4->media, nullptr);
    std::vector<int64_t> times;
    ASSERT_TRUE(decode_media(mp4->media, [&](const AVStream *stream, const AVFrame *f) {
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            mp4->left.insert(mp4->left.end(), (const float *)f->data[0], (const float *)f->data[0] + f->nb_samples);
            return;
        }
        int64_t n = av_rescale_q(f->best_effort_timestamp, stream->time_base, AVRational{1, fps});
        mp4->off_grid += av_rescale_q(n, AVRational{1, fps}, stream->time_base) != f->best_effort_timestamp;
        std::vector<uint8_t> y((size_t)f->width * f->height);
        for (int row = 0; row < f->height; row++)
            memcpy(&y[(size_t)row * f->width], f->data[0] + (size_t)row * f->linesize[0], (size_t)f->width);
        while (!mp4->luma.empty() && (int64_t)mp4->luma.size() < n)
            mp4->luma.push_back(mp4->luma.back());
        mp4->luma.push_back(std::move(y));
        mp4->coded++;
    }));
    ASSERT_EQ(mp4->media->nb_streams, 2u);
    // The last frame stands to the end of the stream.
    const AVStream *video = mp4->media->streams[0];
    int64_t end = av_rescale_q(video->start_time + video->duration, video->time_base, AVRational{1, fps});
    while (!mp4->luma.empty() && (int64_t)mp4->luma.size() < end)
        mp4->luma.push_back(mp4->luma.back());
}

struct mp4_expectation {
    const char *name;
    int width, height, fps, frames;
    AVColorSpace matrix;
    AVColorPrimaries primaries;
};

TEST_F(capture, mp4_streams_sizes_rates_and_colour_tags)
{
    const mp4_expectation cases[] = {
        {"one.mp4", 800, 600, fps, frames, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M},
        {"hd.mp4", 1920, 1080, 5, 10, AVCOL_SPC_BT709, AVCOL_PRI_BT709},
        {"vfr.mp4", 800, 600, fps, frames, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M},
    };
    for (const mp4_expectation &c : cases) {
        SCOPED_TRACE(c.name);
        mp4_read mp4;
        read_mp4(show->file(c.name), c.fps, &mp4);
        const AVStream *video = mp4.media->streams[0], *audio = mp4.media->streams[1];
        EXPECT_EQ(video->codecpar->codec_id, AV_CODEC_ID_H264);
        EXPECT_EQ(video->codecpar->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(video->codecpar->width, c.width);
        EXPECT_EQ(video->codecpar->height, c.height);
        EXPECT_EQ(video->codecpar->color_range, AVCOL_RANGE_MPEG);
        EXPECT_EQ(video->codecpar->color_space, c.matrix);
        EXPECT_EQ(video->codecpar->color_primaries, c.primaries);
        EXPECT_EQ(av_q2d(video->r_frame_rate), c.fps);  // the grid, with or without the repeats
        EXPECT_EQ((int)mp4.luma.size(), c.frames);
        EXPECT_LE(mp4.coded, c.frames);
        EXPECT_EQ(mp4.off_grid, 0);
        EXPECT_EQ(audio->codecpar->codec_id, AV_CODEC_ID_AAC);
        EXPECT_EQ(audio->codecpar->sample_rate, 44100);
        EXPECT_EQ(audio->codecpar->ch_layout.nb_channels, 2);
        // Both start at 0 and last the same span, to the sample; the decoder's priming is
        // trimmed, and only the last AAC frame's padding is decoded past the end.
        int64_t samples = (int64_t)c.frames * 44100 / c.fps;
        EXPECT_EQ(video->start_time, 0);
        EXPECT_EQ(audio->start_time, 0);
        EXPECT_EQ(av_rescale_q(video->duration, video->time_base, AVRational{1, 44100}), samples);
        EXPECT_EQ(av_rescale_q(audio->duration, audio->time_base, AVRational{1, 44100}), samples);
        EXPECT_GE((int64_t)mp4.left.size(), samples);
        EXPECT_LT((int64_t)mp4.left.size(), samples + 1024);
    }
}

// Lossy, but the same pictures and the same music, starting together: decoded at the capture's
// rate, every frame time shows its raw frame's picture. Every frame is coded; with --vfr the
// still stretches only once or twice.
TEST_F(capture, mp4_holds_the_raw_frames_and_the_music_in_step)
{
    for (const char *name : {"one.mp4", "vfr.mp4"})
        check_mp4_against_the_raw_frames(name, std::string(name) == "vfr.mp4");
}

void capture::check_mp4_against_the_raw_frames(const char *name, bool variable_rate)
{
    SCOPED_TRACE(name);
    mp4_read mp4;
    read_mp4(show->file(name), fps, &mp4);
    ASSERT_EQ((int)mp4.luma.size(), frames);
    int fresh = 0;  // frames whose picture differs from the one before
    for (int n = 0; n < frames; n++)
        fresh += n == 0 || frame(n) != frame(n - 1);
    if (variable_rate) {
        EXPECT_GE(mp4.coded, fresh);
        EXPECT_LE(mp4.coded, 2 * fresh + 6);  // at most one more for each, and the first and last three
        EXPECT_LT(mp4.coded, frames);
    } else {
        EXPECT_EQ(mp4.coded, frames);
    }
    for (int n = 0; n < frames; n++) {
        std::string raw = frame(n);
        double squared = 0;
        for (size_t i = 0; i < 800 * 600; i++)
            squared += std::pow((double)mp4.luma[n][i] - (uint8_t)raw[i], 2);
        EXPECT_GT(10 * std::log10(255.0 * 255 / (squared / (800 * 600) + 1e-9)), 38.0) << "frame " << n;
    }
    std::vector<int16_t> wav = read_wav(show->file("one.wav"));
    double signal = 0, noise = 0;
    for (size_t i = 0; i < mp4.left.size() && 2 * i < wav.size(); i++) {
        double music = wav[2 * i] / 32768.0;
        signal += music * music;
        noise += std::pow(mp4.left[i] - music, 2);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 20.0) << "the AAC's left channel against the WAV's";
}

TEST_F(capture, hd_frame_has_black_bars_beside_the_fitted_picture)
{
    mp4_read mp4;
    read_mp4(show->file("hd.mp4"), 5, &mp4);
    ASSERT_FALSE(mp4.luma.empty());
    const std::vector<uint8_t> &y = mp4.luma[0];
    int bar_pixels_off = 0, picture_pixels_black = 0;
    for (int row = 0; row < 1080; row += 7)
        for (int col = 0; col < 1920; col += 5) {
            bool in_bar = col < 240 - 8 || col >= 1680 + 8;  // a few pixels off the edge: coding blur
            if (in_bar)
                bar_pixels_off += std::abs(y[(size_t)row * 1920 + col] - 16) > 2;
            else if (col > 260 && col < 1660)
                picture_pixels_black += y[(size_t)row * 1920 + col] <= 18;
        }
    EXPECT_EQ(bar_pixels_off, 0);
    EXPECT_LT(picture_pixels_black, 1000);  // the opening picture is not black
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

// Every 5-6-5 value, in random 2x2 neighbourhoods, on widths that end in every step's tail: each
// vector path's conversion gives the plain definition's bytes.
TEST(capture_conversion, fast_conversion_equals_the_plain_one)
{
    std::mt19937 random(5);
    const capture_path_set chosen = capture_paths;
    for (int w : {256, 800, 50, 36, 2}) {  // 50: 32 columns with AVX2, 16 with SSE2, 2 plain
        int h = 65536 / 256 * 2;
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xf800, 0x07e0, 0x001f, 0);
        ASSERT_NE(s, nullptr);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                ((uint16_t *)((uint8_t *)s->pixels + (size_t)y * s->pitch))[x] =
                    w == 256 && y < 256 ? (uint16_t)(y * 256 + x) : (uint16_t)random();
        yuv_frame plain, fast;
        screen_to_yuv(s, &plain);
        screen_to_yuv(s, &fast);
        for (const capture_path_set &paths : capture_path_sets()) {
            std::fill(fast.y.begin(), fast.y.end(), 0);
            std::fill(fast.u.begin(), fast.u.end(), 0);
            std::fill(fast.v.begin(), fast.v.end(), 0);
            uint8_t *const planes[3] = {fast.y.data(), fast.u.data(), fast.v.data()};
            const int linesize[3] = {w, w / 2, w / 2};
            capture_paths = paths;
            screen_to_yuv_planes(s, planes, linesize);
            EXPECT_TRUE(plain.y == fast.y && plain.u == fast.u && plain.v == fast.v) << paths.name << ", width " << w;
        }
        SDL_FreeSurface(s);
    }
    capture_paths = chosen;
}

TEST(capture_scale, screen_fits_with_aspect_kept_and_a_whole_pixel_upscale)
{
    struct { int w, h; scale_fit fit; } cases[] = {
        {1920, 1080, {240, 0, 1440, 1080, 2}}, {2560, 1440, {320, 0, 1920, 1440, 3}},
        {3840, 2160, {480, 0, 2880, 2160, 4}}, {1600, 1200, {0, 0, 1600, 1200, 2}},
        {1000, 1000, {0, 124, 1000, 750, 2}},  {640, 480, {0, 0, 640, 480, 1}},
    };
    for (const auto &c : cases) {
        scale_fit fit = fit_screen(800, 600, c.w, c.h);
        EXPECT_EQ(fit.x, c.fit.x) << c.w << "x" << c.h;
        EXPECT_EQ(fit.y, c.fit.y) << c.w << "x" << c.h;
        EXPECT_EQ(fit.w, c.fit.w) << c.w << "x" << c.h;
        EXPECT_EQ(fit.h, c.fit.h) << c.w << "x" << c.h;
        EXPECT_EQ(fit.factor, c.fit.factor) << c.w << "x" << c.h;
    }
}

static arguments_result read_arguments(std::vector<std::string> words, capture_options *options)
{
    words.insert(words.begin(), "nuvcapture");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    return read_capture_arguments((int)argv.size(), argv.data(), options);
}

TEST(capture_arguments, good_values_are_taken_whole)
{
    capture_options o;
    ASSERT_EQ(read_arguments({"--seed", "4294967295", "--fps", "30", "--size", "1440p", "-o", "a/take.mp4"}, &o),
              arguments_ok);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.width, 2560);
    EXPECT_EQ(o.height, 1440);
    EXPECT_EQ(o.format, capture_mp4);
    EXPECT_EQ(o.output, "a/take");
    capture_options l;
    ASSERT_EQ(read_arguments({"--seed", "0", "--lossless", "-o", "my.dir/take", "--seconds", "2.5"}, &l), arguments_ok);
    EXPECT_EQ(l.seed, 0u);
    EXPECT_EQ(l.format, capture_mkv);
    EXPECT_EQ(l.output, "my.dir/take");
    EXPECT_EQ(l.seconds, 2.5);
    capture_options r;
    ASSERT_EQ(read_arguments({"-o", "take.y4m", "--size", "1280x720"}, &r), arguments_ok);
    EXPECT_EQ(r.format, capture_raw);
    EXPECT_EQ(r.output, "take");
    EXPECT_EQ(r.width, 1280);
    EXPECT_FALSE(r.overwrite);
    EXPECT_EQ(r.data, "");
    capture_options last;  // the last -o wins whole, its format with it
    ASSERT_EQ(read_arguments({"-o", "a.mp4", "-o", "b", "-y", "--data", "/"}, &last), arguments_ok);
    EXPECT_EQ(last.format, capture_raw);
    EXPECT_EQ(last.output, "b");
    EXPECT_TRUE(last.overwrite);
    EXPECT_EQ(last.data, "/");
    capture_options hidden;  // a name of its own past the dot: hidden, not empty
    ASSERT_EQ(read_arguments({"-o", "dir/.take.mp4", "--vfr"}, &hidden), arguments_ok);
    EXPECT_EQ(hidden.output, "dir/.take");
    EXPECT_EQ(hidden.format, capture_mp4);
    EXPECT_TRUE(hidden.variable_rate);
    capture_options hidden_raw;
    ASSERT_EQ(read_arguments({"-o", ".take"}, &hidden_raw), arguments_ok);
    EXPECT_EQ(hidden_raw.output, ".take");
    EXPECT_EQ(hidden_raw.format, capture_raw);
    capture_options m;
    ASSERT_EQ(read_arguments({"-o", "b", "--overwrite", "-o", "a.mkv", "--seconds", "2."}, &m), arguments_ok);
    EXPECT_EQ(m.format, capture_mkv);
    EXPECT_EQ(m.output, "a");
    EXPECT_TRUE(m.overwrite);
    EXPECT_EQ(m.seconds, 2.0);
}

// Each refused before any work: exit 2, one line naming the argument, nothing written.
// What Windows refuses in a name, Linux holds: the Linux build takes each as it stands.
TEST(capture_arguments, names_windows_cannot_hold_are_names_on_linux)
{
    for (const char *name : {"What now?.mp4", "a*b<c>d|e\"f:g.mkv", "takes./take", "takes /take.mp4", "NUL.mp4",
                             "con", "LPT9.take.mkv"}) {
        capture_options o;
        EXPECT_EQ(read_arguments({"-o", name}, &o), arguments_ok) << name;
    }
}

TEST(capture_arguments, bad_arguments_exit_2_naming_the_argument)
{
    struct { std::vector<std::string> args; const char *named; } cases[] = {
        {{"--fps", "1.9"}, "--fps"},           {{"--fps", "0"}, "--fps"},
        {{"--fps", "-5"}, "--fps"},            {{"--fps", "1001"}, "--fps"},
        {{"--fps"}, "--fps"},                  {{"--seconds", "1e300"}, "--seconds"},
        {{"--seconds", "inf"}, "--seconds"},   {{"--seconds", "nan"}, "--seconds"},
        {{"--seconds", "0"}, "--seconds"},     {{"--seconds", "-1"}, "--seconds"},
        {{"--seconds", " 5"}, "--seconds"},    {{"--seconds", "0.1", "--fps", "1"}, "--seconds"},
        {{"--seed", "4294967296"}, "--seed"},  {{"--seed", "1e300"}, "--seed"},
        {{"--seed", "-1"}, "--seed"},          {{"--seed", ""}, "--seed"},
        {{"--size", "720"}, "--size"},         {{"--size", "1921x1080"}, "--size"},
        {{"--size", "0x0"}, "--size"},         {{"--size", "99999x99999"}, "--size"},
        {{"-o", "take.avi"}, "-o"},            {{"-o", ""}, "-o"},
        {{"-o", ".mp4"}, "-o"},                {{"-o", "dir/.mkv"}, "-o"},
        {{"-o", ".y4m"}, "-o"},                {{"-o", "/"}, "-o"},
        {{"-o", "."}, "-o"},                   {{"-o", "dir/.."}, "-o"},
        {{"-o", "take.mkv", "--vfr"}, "--vfr"}, {{"--vfr"}, "--vfr"},
        {{"--lossless", "--mp4"}, "--lossless"}, {{"-o", "take.mp4", "--lossless"}, "--lossless"},
        {{"--lossless", "--size", "1080p"}, "--size"}, {{"--bogus"}, "--bogus"},
        {{"--seconds", "0x1p-4"}, "--seconds"}, {{"--seconds", "1e1"}, "--seconds"},
        {{"--seconds", "."}, "--seconds"},     {{"--data"}, "--data"},
        {{"--data", "nowhere"}, "--data"},     {{"--data", "/dev/null"}, "--data"},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        std::vector<std::string> argv = {NUVCAPTURE_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, {}, dir.path);
        std::string shown = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err.find("nuvcapture: " + std::string(c.named) + ": "), 0u) << shown << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    }
    EXPECT_TRUE(outputs_in(dir.path).empty());
}

// A name that cannot be written or is taken, or no data at all, is refused before any rendering:
// exit 1, one line naming it with the cause, nothing touched. What succeeds says which data it
// read, and writes where it was asked from, whatever folder the data is in.
TEST(capture_output, outputs_and_data_are_checked_before_rendering)
{
    const std::string longest(252 - 4, 'n'), too_long(256 - 4, 'n'), quick[] = {"--seconds", "0.5", "--fps", "2"};
    const bool installed = std::filesystem::exists(NUVDEMO_INSTALLED_DATA);
    struct row {
        std::string data;  // where the data set is copied: "data", "mine", or nowhere
        std::vector<std::string> files, folders, args;  // files there hold "earlier"
        int status;
        std::string said;
        std::vector<std::string> after;  // the regular files afterwards
        std::vector<std::string> fifos = {}, sockets = {};  // made there as well
    } rows[] = {
        {"data", {"not_a_directory"}, {}, {"-o", "not_a_directory/take"}, 1,
         "cannot write not_a_directory/take.y4m: Not a directory", {"not_a_directory"}},
        {"data", {}, {"isdir.mp4"}, {"-o", "isdir.mp4"}, 1, "cannot write isdir.mp4: Is a directory", {}},
        {"data", {}, {"take.wav/in_the_way"}, {"-o", "take"}, 1, "cannot write take.wav: Is a directory", {}},
        {"data", {"take.mp4"}, {}, {"-o", "take.mp4"}, 1, "cannot write take.mp4: File exists (-y", {"take.mp4"}},
        {"data", {"take.wav"}, {}, {"-o", "take"}, 1, "cannot write take.wav: File exists (-y", {"take.wav"}},
        {"data", {}, {}, {"-o", too_long + ".mkv"}, 1, ".mkv: File name too long", {}},
        // What is not a file is never replaced by one, with -y or without: a usage error.
        {"data", {}, {}, {"-o", "fifo.mp4", "-y", quick[0], quick[1], quick[2], quick[3]}, 2,
         "cannot write fifo.mp4: it is a FIFO, not a file", {}, {"fifo.mp4"}},
        {"data", {}, {}, {"-o", "fifo", quick[0], quick[1], quick[2], quick[3]}, 2,
         "cannot write fifo.wav: it is a FIFO, not a file", {}, {"fifo.wav"}},
        {"data", {}, {}, {"-o", "socket.mkv", "-y", quick[0], quick[1], quick[2], quick[3]}, 2,
         "cannot write socket.mkv: it is a socket, not a file", {}, {}, {"socket.mkv"}},
        {"data", {}, {}, {"-o", "/dev/null", "-y", quick[0], quick[1], quick[2], quick[3]}, 2,
         "cannot write /dev/null.y4m and /dev/null.wav beside /dev/null: it is a device", {}},
        {"", {}, {}, {"-o", "take.mkv", quick[0], quick[1], quick[2], quick[3]}, installed ? 0 : 1,
         installed ? "data from " NUVDEMO_INSTALLED_DATA " (installed)" : "no data/ here and none installed at " NUVDEMO_INSTALLED_DATA,
         installed ? std::vector<std::string>{"take.mkv"} : std::vector<std::string>{}},
        {"data", {"take.mp4"}, {}, {"-o", "take.mp4", "-y", quick[0], quick[1], quick[2], quick[3]}, 0,
         "wrote take.mp4", {"take.mp4"}},
        {"data", {}, {}, {"-o", longest + ".mkv", quick[0], quick[1], quick[2], quick[3]}, 0,
         "wrote " + longest + ".mkv", {longest + ".mkv"}},
        {"mine", {}, {}, {"--data", "mine", "-o", "take.mkv", quick[0], quick[1], quick[2], quick[3]}, 0,
         "data from mine (--data)", {"take.mkv"}},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.args[1].size() > 40 ? c.args[1].substr(0, 10) + "..." : c.args[1]);
        temp_dir dir;
        if (!c.data.empty())
            copy_test_data(dir.file(c.data));
        for (const std::string &f : c.files)
            write_bytes(dir.file(f), "earlier");
        for (const std::string &f : c.folders)
            std::filesystem::create_directories(dir.file(f));
        for (const std::string &f : c.fifos)
            ASSERT_EQ(mkfifo(dir.file(f).c_str(), 0644), 0) << f;
        std::vector<int> bound;
        for (const std::string &f : c.sockets) {
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            snprintf(address.sun_path, sizeof address.sun_path, "%s", dir.file(f).c_str());
            bound.push_back(socket(AF_UNIX, SOCK_STREAM, 0));
            ASSERT_EQ(bind(bound.back(), (sockaddr *)&address, sizeof address), 0) << f;
        }
        std::vector<std::string> argv = {NUVCAPTURE_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run_program(argv, {"TMPDIR=" + dir.path}, dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path))  // what reached the data
            EXPECT_EQ(entry.path().filename().string().find("nuvcapture-"), std::string::npos) << entry.path();
        if (c.status != 0)
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "rendered before refusing:\n" << r.err;
        else
            EXPECT_NE(r.err.find("nuvcapture: data from "), std::string::npos) << r.err;
        EXPECT_EQ(outputs_in(dir.path), c.after);
        for (const std::string &f : c.files)  // kept when refused, replaced by a capture that succeeds
            EXPECT_EQ(read_bytes(dir.file(f)) == "earlier", c.status != 0) << f;
        for (const std::string &f : c.fifos) {
            struct stat info = {};
            EXPECT_TRUE(stat(dir.file(f).c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << f << " is a FIFO still";
        }
        for (int fd : bound)
            close(fd);
    }
    for (const char *beside : {"/dev/null.y4m", "/dev/null.wav"}) {
        EXPECT_FALSE(std::filesystem::exists(beside)) << beside;
        std::filesystem::remove(beside);
    }
}

// Two captures to one name never share a file. Without -y the later finisher leaves the
// earlier one's file alone, says so and removes its own; with -y it replaces the file whole.
// Either way the file is the complete output of a capture that exited 0, whichever order they
// finish in.
TEST(capture_output, two_captures_to_one_name_leave_one_complete_file)
{
    struct { std::string name, file; bool overwrite; } rows[] = {
        {"two.mkv", "two.mkv", false}, {"two", "two.y4m", false}, {"two.mkv", "two.mkv", true},
    };
    for (const auto &c : rows) {
        SCOPED_TRACE(c.name + (c.overwrite ? " -y" : ""));
        temp_dir dir;
        copy_test_data(dir.file("data"));
        std::vector<std::string> longer = {"-o", c.name, "--fps", "2", "--seconds", "8"};
        std::vector<std::string> shorter = {NUVCAPTURE_PATH, "-o", c.name, "--fps", "2", "--seconds", "3"};
        if (c.overwrite) {
            longer.push_back("-y");
            shorter.push_back("-y");
        }
        child_process first = start_capture(dir.path, longer, dir.file("data/err.txt"));
        // Awaited: the first capture writing, so that the two overlap.
        bool overlap = wait_for([&] { return bytes_written(dir.path) > 0; });
        run_result second = run_program(shorter, {}, dir.path);
        int first_status = end_of(first);
        ASSERT_TRUE(overlap) << "the first capture wrote nothing";
        std::string first_said = read_bytes(dir.file("data/err.txt"));
        int got = frames_in(dir.file(c.file));
        if (c.overwrite) {
            EXPECT_EQ(first_status, 0) << first_said;
            EXPECT_EQ(second.status, 0) << second.err;
            EXPECT_TRUE(got == 16 || got == 6) << got << " frames";
        } else {
            EXPECT_EQ((first_status == 0) + (second.status == 0), 1) << first_said << second.err;
            EXPECT_EQ(got, first_status == 0 ? 16 : 6);
            const std::string &refused = first_status == 0 ? second.err : first_said;
            EXPECT_NE(refused.find(c.file + ": File exists"), std::string::npos) << refused;
        }
        std::vector<std::string> left = {c.file};
        if (c.file == "two.y4m")
            left = {"two.wav", "two.y4m"};
        EXPECT_EQ(outputs_in(dir.path), left);
    }
}

// What a terminal of `columns` (0: one that does not tell) shows of a capture: every redraw of
// the line, as the text between the carriage returns and line ends, the erase to the end dropped.
static std::vector<std::string> progress_lines(int columns, const std::vector<std::string> &arguments)
{
    temp_dir dir;
    copy_test_data(dir.file("data"));
    process_options options;
    options.cwd = dir.path;
    options.on_terminal = true;
    options.in_child = [columns] {
        struct winsize size = {};
        size.ws_col = (unsigned short)columns;
        size.ws_row = 24;
        ioctl(STDERR_FILENO, TIOCSWINSZ, &size);
    };
    std::vector<std::string> argv = {NUVCAPTURE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_process capture(argv, options);
    std::string shown;
    char buffer[4096];
    for (ssize_t got; capture.pid > 0 && (got = read(capture.terminal, buffer, sizeof buffer)) > 0;)  // EIO once gone
        shown.append(buffer, (size_t)got);
    EXPECT_EQ(capture.wait_exit(-1), 0) << shown;
    std::vector<std::string> lines(1);
    for (size_t at = 0; at < shown.size(); at++) {
        if (shown.compare(at, 3, "\x1b[K") == 0)
            at += 2;
        else if (shown[at] == '\r' || shown[at] == '\n')
            lines.emplace_back();
        else
            lines.back() += shown[at];
    }
    return lines;
}

// On a terminal the bar is redrawn in place, with percentage, frames a second and time left,
// then what is left to do once every frame is rendered.
TEST(capture_progress, terminal_shows_a_bar_with_rate_and_eta)
{
    std::vector<std::string> lines = progress_lines(0, {"-o", "take", "--seconds", "3", "--fps", "10"});
    std::string shown;
    for (const std::string &line : lines)
        shown += line + "|";
    EXPECT_NE(shown.find("|[##############################] 100%  30/30 frames  "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" fps  ETA 0:00"), std::string::npos) << shown;
    EXPECT_NE(shown.find("100%  30/30 frames  finishing the file|"), std::string::npos) << shown;
}

// However narrow the terminal, no redraw reaches its last column, where the line would wrap and
// leave a stack of lines behind; what fits stays, the percentage above all.
TEST(capture_progress, line_fits_a_narrow_terminal)
{
    for (int columns : {40, 24, 12}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        std::vector<std::string> lines = progress_lines(columns, {"-o", "take", "--seconds", "2", "--fps", "10"});
        bool whole = false;
        for (const std::string &line : lines) {
            if (line.rfind("nuvcapture: ", 0) == 0)
                continue;  // the messages before and after the progress: lines of their own
            EXPECT_LT(line.size(), (size_t)columns) << line;
            whole |= line.find("100%") != std::string::npos;
        }
        EXPECT_TRUE(whole) << "the line at 100%";
    }
}

// Stopped while the frames are being written, each format leaves nothing and says so.
TEST(capture_signals, interrupted_capture_removes_everything_and_exits_128_plus_the_signal)
{
    struct { const char *output; int signal; } cases[] = {
        {"take.mp4", SIGINT}, {"take", SIGTERM}, {"take.mkv", SIGHUP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        temp_dir dir;
        copy_test_data(dir.file("data"));
        std::string err = dir.file("data/err.txt");
        child_process capture = start_capture(dir.path, {"-o", c.output}, err);
        // Awaited: the first frames written under an unfinished name.
        wait_for([&] { return bytes_written(dir.path) >= 100000; });
        ASSERT_GE(bytes_written(dir.path), 100000) << "no frames written";
        capture.signal(c.signal);
        EXPECT_EQ(end_of(capture), 128 + c.signal) << "-1: still running a minute after the signal";
        std::string said = read_bytes(err);
        EXPECT_NE(said.find("stopped by"), std::string::npos) << said;
        EXPECT_TRUE(outputs_in(dir.path).empty());
    }
}

// A file-size limit, or a closed pipe on standard error (a reader such as head gone), ends the
// capture as a write error: exit 1, the cause said where it can be, nothing left behind.
TEST(capture_signals, write_faults_end_the_capture_with_exit_1_and_nothing_left)
{
    auto size_limit = [] {
        struct rlimit limit = {1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    auto closed_stderr = [] {
        int ends[2];
        if (pipe(ends) == 0) {
            close(ends[0]);
            dup2(ends[1], 2);
            close(ends[1]);
        }
    };
    struct { const char *output; std::function<void()> fault; const char *said; } rows[] = {
        {"take.mkv", size_limit, "cannot write take.mkv: File too large"},
        {"take", size_limit, ": File too large"},
        {"take.mp4", closed_stderr, ""},
    };
    for (const auto &c : rows) {
        SCOPED_TRACE(c.output);
        temp_dir dir;
        copy_test_data(dir.file("data"));
        // Into the trail: the still pictures alone make a master of less than the limit.
        run_result r = run_program({NUVCAPTURE_PATH, "-o", c.output, "--seconds", "25"}, {}, dir.path, 0, c.fault);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_TRUE(outputs_in(dir.path).empty());
    }
}

// Without --seconds a capture takes the music the file really holds and five seconds of the end
// picture, whatever the music's header declares: here 3 s of music, "length unknown" (as a
// FLAC written to a pipe says) or 2^36 - 1 samples (18 days).
TEST(capture_length, default_is_the_music_the_file_really_holds_plus_the_end_picture)
{
    for (uint64_t declared : {0ULL, (1ULL << 36) - 1}) {
        SCOPED_TRACE(declared);
        temp_dir dir;
        copy_test_data(dir.file("data"));
        std::string flac = dir.file("music.flac");
        ASSERT_TRUE(write_sound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, tone(44100, 2, 3.0, 440)));
        write_bytes(dir.file("data/nuv000.nuv"), with_flac_samples(read_bytes(flac), declared));
        run_result r = run_program({NUVCAPTURE_PATH, "-o", "take", "--fps", "2"}, {}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(": 16 frames at 2 fps"), std::string::npos) << r.err;
        EXPECT_EQ((size_t)file_size(dir.file("take.y4m")), header(2).size() + 16 * frame_bytes);
        EXPECT_EQ(read_wav(dir.file("take.wav")).size(), (size_t)2 * 8 * 44100);
    }
}

// A program's path on PATH, or "" when it is not installed.
static std::string installed_program(const std::string &name)
{
    run_result r = run_program({"/bin/sh", "-c", "command -v " + name}, {}, "");
    return r.status == 0 && !r.out.empty() ? r.out.substr(0, r.out.find('\n')) : "";
}

// The picture changes of a video read at a constant rate, as an editor's import reads it
// (ffmpeg -vsync cfr, one framemd5 line a frame): the frames whose picture differs from the
// frame before.
static std::vector<int> picture_changes(const std::string &ffmpeg, const std::string &path, int rate, int *count)
{
    run_result r = run_program({ffmpeg, "-v", "error", "-i", path, "-map", "0:v", "-vsync", "cfr", "-r",
                                std::to_string(rate), "-f", "framemd5", "-"},
                               {}, "");
    std::vector<int> changes;
    std::string last;
    *count = 0;
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = r.out.substr(at, end - at);
        if (line.empty() || line[0] == '#')
            continue;
        std::string md5 = line.substr(line.rfind(',') + 1);
        if (*count > 0 && md5 != last)
            changes.push_back(*count);
        last = md5;
        ++*count;
    }
    return changes;
}

// One frame's luma, 800x600, as a tool made it: the bytes after a Y4M's first "FRAME" line, or
// the whole of a raw gray file.
static std::string luma_of(const std::string &path)
{
    std::string bytes = read_bytes(path);
    size_t frame = bytes.find("FRAME\n");
    if (bytes.compare(0, 9, "YUV4MPEG2") == 0 && frame != std::string::npos)
        bytes = bytes.substr(frame + 6);
    return bytes.size() >= 800 * 600 ? bytes.substr(0, 800 * 600) : "";
}

static double luma_psnr(const std::string &a, const std::string &b)
{
    double squared = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        squared += std::pow((double)(uint8_t)a[i] - (uint8_t)b[i], 2);
    return 10 * std::log10(255.0 * 255 / (squared / (double)std::max<size_t>(1, a.size()) + 1e-9));
}

// What editors and seeking players get. The master read at a constant rate changes picture on
// the frames the thresholds give (the first picture, the cleared screen of the trail), at 12, 30
// and 60 fps: every frame has its own slot, whatever Matroska's 1 ms clock rounds. The MP4 of
// 60 fps opened in MLT's melt at frame 720 (12 s), and seeked to 12 s by ffmpeg, shows the first
// picture, which stands from 6.8 s to 20.5 s, not the cleared screen after it. 21 s each: both
// cuts, and the MP4's last frames (always coded) past the second.
TEST(capture_editing, editors_and_seeking_players_see_each_frame_in_its_slot)
{
    const std::string ffmpeg = installed_program("ffmpeg"), melt = installed_program("melt");
    if (ffmpeg.empty())
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps.sh tests installs it)";
    temp_dir dir;
    copy_test_data(dir.file("data"));
    for (int rate : {12, 30, 60}) {
        SCOPED_TRACE(std::to_string(rate) + " fps");
        std::string master = "master" + std::to_string(rate) + ".mkv";
        run_result r = run_program({NUVCAPTURE_PATH, "-o", master, "--fps", std::to_string(rate), "--seconds", "21",
                                    "--seed", "7"},
                                   {}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        // The first frame of each scene, as the raw pair has it: a picture is shown from the pass
        // after the one that reads past its threshold, the cleared screen in that pass itself.
        std::vector<int> cuts;
        for (int32_t threshold : {6803, 20503})
            for (int n = 0;; n++)
                if (sound_virtual_frames_at(n, rate) * 1000 / 44100 > threshold) {
                    cuts.push_back(threshold == 6803 ? n + 1 : n);
                    break;
                }
        int count = 0;
        std::vector<int> changes = picture_changes(ffmpeg, dir.file(master), rate, &count);
        EXPECT_EQ(count, 21 * rate);
        ASSERT_GE(changes.size(), 2u);
        EXPECT_EQ(changes[0], cuts[0]);  // the first picture
        EXPECT_EQ(changes[1], cuts[1]);  // the cleared screen, the trail's first frame after it
    }
    run_result r = run_program({NUVCAPTURE_PATH, "-o", "take.mp4", "--seconds", "21", "--seed", "7"}, {}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // The first picture as the master holds it, and as a seek into the MP4 shows it.
    auto gray_frame = [&](const std::vector<std::string> &input, const std::string &out) {
        std::vector<std::string> argv = {ffmpeg, "-v", "error", "-y"};
        argv.insert(argv.end(), input.begin(), input.end());
        for (const char *a : {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray"})
            argv.push_back(a);
        argv.push_back(dir.file(out));
        run_result made = run_program(argv, {}, dir.path);
        EXPECT_EQ(made.status, 0) << made.err;
        return luma_of(dir.file(out));
    };
    std::string first_picture = gray_frame({"-i", "master60.mkv", "-vf", "select=eq(n\\,720)"}, "master720.gray");
    std::string seeked = gray_frame({"-ss", "12", "-i", "take.mp4"}, "seeked.gray");
    std::string cleared = gray_frame({"-i", "master60.mkv", "-vf", "select=eq(n\\,1240)"}, "cleared.gray");
    ASSERT_FALSE(first_picture.empty());
    ASSERT_FALSE(cleared.empty());
    ASSERT_NE(first_picture, cleared);
    // Near the first picture, far from the cleared screen (each tool makes gray its own way).
    auto first_picture_shown = [&](const std::string &luma) {
        double near = luma_psnr(luma, first_picture);
        return near > 20 && near > luma_psnr(luma, cleared) + 10;
    };
    EXPECT_TRUE(first_picture_shown(seeked)) << "ffmpeg -ss 12 shows another picture";
    if (melt.empty()) {
        std::cout << "melt is not installed: the MP4 was not opened in an editor\n";
        return;
    }
    write_bytes(dir.file("profile"), "description=capture\nframe_rate_num=60\nframe_rate_den=1\nwidth=800\nheight=600\nprogressive=1\n"
                                     "sample_aspect_num=1\nsample_aspect_den=1\ndisplay_aspect_num=4\n"
                                     "display_aspect_den=3\ncolorspace=601\n");
    run_result edited = run_program({melt, "-quiet", "-profile", dir.file("profile"), "take.mp4", "in=720", "out=720",
                                     "-consumer", "avformat:frame720.y4m", "pix_fmt=gray"},
                                    {}, dir.path);
    ASSERT_EQ(edited.status, 0) << edited.err;
    EXPECT_TRUE(first_picture_shown(luma_of(dir.file("frame720.y4m")))) << "melt's frame 720 is another picture";
}

// The output's folder moved or renamed while the capture runs (stopped there for certain, with
// its temporary file made): the complete output is named in the folder where it now is, and no
// temporary file stays.
TEST(capture_output, a_folder_moved_during_the_capture_gets_its_output)
{
    struct { const char *output; std::vector<std::string> after; } rows[] = {
        {"take.mkv", {"take.mkv"}}, {"take.mp4", {"take.mp4"}}, {"take", {"take.wav", "take.y4m"}},
    };
    for (const auto &c : rows) {
        SCOPED_TRACE(c.output);
        temp_dir dir;
        copy_test_data(dir.file("data"));
        std::filesystem::create_directories(dir.file("out"));
        child_process capture = start_capture(dir.path, {"-o", std::string("out/") + c.output, "--seconds", "40",
                                                         "--fps", "5"},
                                              dir.file("data/err.txt"));
        // Awaited: its temporary file(s) made, the folder held.
        bool claimed = wait_for([&] { return outputs_in(dir.file("out")).size() == c.after.size(); });
        capture.signal(SIGSTOP);
        ASSERT_TRUE(claimed) << "no temporary file made";
        for (const std::string &name : outputs_in(dir.file("out")))
            ASSERT_EQ(name.find(".nuvcapture-"), 0u) << "the capture ended before it was stopped";
        std::filesystem::rename(dir.file("out"), dir.file("moved"));
        capture.signal(SIGCONT);
        EXPECT_EQ(end_of(capture), 0) << read_bytes(dir.file("data/err.txt"));
        EXPECT_EQ(outputs_in(dir.file("moved")), c.after);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
    }
}

// The release's version is the top entry of debian/changelog, its upstream part (before a Debian
// revision): read from the changelog here, not from what the program was built with.
TEST(capture_arguments, version_is_the_releases)
{
    std::string top = read_bytes(SOURCE_DIR "/debian/changelog");
    size_t open = top.find('('), close = top.find(')');
    ASSERT_TRUE(open != std::string::npos && close > open) << "no version in the changelog's first line";
    std::string version = top.substr(open + 1, close - open - 1);
    version = version.substr(0, version.rfind('-') == std::string::npos ? version.size() : version.rfind('-'));
    ASSERT_NE(version.find('.'), std::string::npos) << version;
    run_result r = run_program({NUVCAPTURE_PATH, "--version"}, {}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nuvcapture " + version + "\n");
}
