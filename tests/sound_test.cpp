// The sound layer driven by hand: the test pulls the frames the audio callback would, on the
// virtual clock as the offline capture does, so the decoded samples, the position and the end of
// the stream are checked without a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "sound/sound.h"
#include "support/files.h"
#include "support/sounds.h"
#include "support/waiting.h"

// As the offline capture starts the layer: the position follows the frames the caller reads.
static bool virtual_clock_chosen(void)
{
    sound_use_virtual_clock();
    return sound_init(44100, 32, 0) && sound_active_clock() == SOUND_CLOCK_VIRTUAL;
}

static std::vector<int16_t> read_all(sound_stream *stream, int64_t frames)
{
    std::vector<int16_t> out((size_t)frames * 2);
    sound_stream_read(stream, out.data(), frames);
    return out;
}

static double rms(const std::vector<int16_t> &s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; i++)
        sum += (double)s[i] * s[i];
    return sqrt(sum / (double)(to - from));
}

struct format_case {
    const char *name;
    int format;
    int rate;
    double max_error;  // rms of the difference over rms of the signal
};

class decodes : public ::testing::TestWithParam<format_case> {};

// Every format is named .nuv: the decoder goes by the content.
TEST_P(decodes, file_into_the_samples_it_holds)
{
    temp_dir dir;
    std::string path = dir.file("music.nuv");
    std::vector<int16_t> original = tone(44100, 2, 1.0, 441);
    int rate = GetParam().rate;
    ASSERT_TRUE(write_sound(path, GetParam().format, rate, 2, tone(rate, 2, 1.0, 441)));
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<int16_t> decoded = read_all(stream, 44100);
    std::vector<int16_t> difference(original.size());
    for (size_t i = 0; i < original.size(); i++)
        difference[i] = (int16_t)(decoded[i] - original[i]);
    // Each side on its own, so a swap of the channels or a shift in time shows.
    for (size_t side = 0; side < 2; side++) {
        std::vector<int16_t> d, o;
        for (size_t i = side + 2 * 2000; i < original.size() - 2 * 2000; i += 2) {
            d.push_back(difference[i]);
            o.push_back(original[i]);
        }
        EXPECT_LE(rms(d, 0, d.size()), GetParam().max_error * rms(o, 0, o.size())) << "side " << side;
    }
    sound_stream_close(stream);
}

INSTANTIATE_TEST_SUITE_P(formats, decodes,
    ::testing::Values(format_case{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0.0},
                      format_case{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 0.0},
                      format_case{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 0.05},
                      format_case{"opus_48k", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 0.1},
                      format_case{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 0.1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(sound_stream, position_follows_the_frames_handed_out_and_stops_at_the_end)
{
    ASSERT_TRUE(virtual_clock_chosen());
    temp_dir dir;
    std::string path = dir.file("two_seconds.wav");
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone(44100, 2, 2.0, 300)));
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sound_stream_time(stream), 0);
    std::vector<int16_t> buffer(2 * 44100);
    EXPECT_EQ(sound_stream_read(stream, buffer.data(), 44100), 44100);
    EXPECT_EQ(sound_stream_time(stream), 1000);
    EXPECT_EQ(sound_stream_read(stream, buffer.data(), 440), 440);
    EXPECT_EQ(sound_stream_time(stream), 1009);  // 44540 frames: 1009.97 ms, truncated
    // Past the end: the rest of the stream, then silence, and the position holds at the length.
    std::fill(buffer.begin(), buffer.end(), 1);
    EXPECT_EQ(sound_stream_read(stream, buffer.data(), 44100), 88200 - 44540);
    for (size_t i = 2 * (88200 - 44540); i < buffer.size(); i++)
        ASSERT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(sound_stream_time(stream), 2000);
    EXPECT_EQ(sound_stream_read(stream, buffer.data(), 1000), 0);
    EXPECT_EQ(sound_stream_time(stream), 2000);
    EXPECT_EQ(sound_stream_length(stream), 88200);
    sound_stream_close(stream);
}

// The length asked for on several threads at once (the silent clock's keeper and a caller of
// the length, say) is the whole length on every one: none is told of a scan half done.
TEST(sound_stream, length_asked_on_several_threads_at_once_is_the_whole_length_on_each)
{
    temp_dir dir;
    std::string path = dir.file("six_seconds.mp3");
    ASSERT_TRUE(write_sound(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, tone(44100, 2, 6.0, 440)));
    for (int round = 0; round < 20; round++) {
        sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
        ASSERT_NE(stream, nullptr);
        std::atomic<bool> go{false};
        int64_t lengths[4] = {};
        std::vector<std::thread> askers;
        for (int64_t &length : lengths)
            askers.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                length = sound_stream_length(stream);
            });
        go = true;
        for (std::thread &asker : askers)
            asker.join();
        for (int64_t length : lengths)
            ASSERT_NEAR((double)length, 6.0 * 44100, 2000) << "round " << round;
        sound_stream_close(stream);
    }
}

// What a caller sees of a stream before sound_init, on one line.
static std::string before_init_seen(const std::string &path)
{
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    std::vector<int16_t> buffer(2 * 4410);
    int64_t read = sound_stream_read(stream, buffer.data(), 4410);
    bool played = sound_stream_play(0, stream);
    int32_t position = sound_stream_time(stream);
    bool closed = sound_stream_close(stream);
    return std::string("clock ") + (sound_active_clock() == SOUND_CLOCK_NONE ? "none" : "chosen") +
           ", read " + std::to_string(read) + " frames, played " + (played ? "yes" : "no") +
           ", position " + std::to_string(position) + " ms, closed " + (closed ? "yes" : "no");
}

// Before sound_init no clock is chosen: a stream still opens and decodes, but it does not play
// and its position is 0. Run in a process of its own, so that no other case's sound_init has
// come before it.
TEST(sound_stream, before_sound_init_it_does_not_play_and_its_position_is_0)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    temp_dir dir;
    std::string path = dir.file("tone.wav");
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone(44100, 2, 0.5, 300)));
    EXPECT_EXIT(
        {
            fprintf(stderr, "%s\n", before_init_seen(path).c_str());
            exit(0);
        },
        ::testing::ExitedWithCode(0),
        "clock none, read 4410 frames, played no, position 0 ms, closed yes");
}

// Zero crossings going up, a second of the left side: its frequency in Hz.
static int rising_crossings(const std::vector<int16_t> &s, size_t frames)
{
    int count = 0;
    for (size_t f = 1; f < frames; f++)
        count += s[2 * (f - 1)] < 0 && s[2 * f] >= 0;
    return count;
}

TEST(sound_stream, file_at_48_khz_keeps_its_length_and_pitch_at_44_1_khz)
{
    ASSERT_TRUE(virtual_clock_chosen());
    temp_dir dir;
    std::string path = dir.file("48k.wav");
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, tone(48000, 2, 2.0, 1000)));
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<int16_t> decoded((size_t)2 * 100000);
    int64_t frames = sound_stream_read(stream, decoded.data(), 100000);
    EXPECT_NEAR((double)frames, 88200, 10);
    EXPECT_EQ(sound_stream_time(stream), (int32_t)(frames * 1000 / 44100));
    EXPECT_NEAR(rising_crossings(decoded, 44100), 1000, 2);
    sound_stream_close(stream);
}

// cat a.ogg b.ogg: the second link plays after the first, its own pitch kept at the first link's
// rate, whatever its own rate and channels.
TEST(sound_stream, chained_ogg_plays_every_link_in_order)
{
    temp_dir dir;
    std::string first = dir.file("first.ogg"), second = dir.file("second.ogg"), path = dir.file("music.nuv");
    ASSERT_TRUE(write_sound(first, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, tone(44100, 2, 1.0, 440)));
    ASSERT_TRUE(write_sound(second, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, tone(22050, 1, 1.0, 880)));
    write_bytes(path, chained({first, second}));
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<int16_t> decoded = read_all(stream, 2 * 44100);
    sound_stream_close(stream);
    std::vector<int16_t> later(decoded.begin() + 2 * 44100, decoded.end());
    EXPECT_NEAR(rising_crossings(decoded, 44100), 440, 3) << "the first link";
    EXPECT_NEAR(rising_crossings(later, 44100), 880, 3) << "the second link";
    EXPECT_GT(rms(later, 2 * 1000, later.size() - 2 * 1000), 12000 * 0.6) << "the second link, on both sides";
}

TEST(sound_stream, mono_plays_on_both_sides_whole)
{
    temp_dir dir;
    std::string mono = dir.file("mono.wav");
    std::vector<int16_t> one = tone(44100, 1, 0.1, 500);
    ASSERT_TRUE(write_sound(mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, one));
    sound_stream *stream = sound_stream_open(mono.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<int16_t> out = read_all(stream, 4410);
    for (size_t f = 0; f < 4410; f++) {
        ASSERT_EQ(out[2 * f], one[f]);
        ASSERT_EQ(out[2 * f + 1], one[f]);
    }
    sound_stream_close(stream);
}

// Where each channel of a layout goes, by the places the format gives its channels: the front
// left and right whole to their side, centres at -3 dB to both, surrounds at -3 dB to their side,
// the LFE nowhere (ITU-R BS.775's fold-down).
enum place { FL, FR, FC, LFE, BL, BR, SL, SR, BC };
static const double h = 0.70710678;  // -3 dB
static const struct { double left, right; } share[] = {
    {1, 0}, {0, 1}, {h, h}, {0, 0}, {h, 0}, {0, h}, {h, 0}, {0, h}, {h, h}};

struct layout_case {
    const char *name;
    int format, rate;
    std::vector<place> places;  // the channels in the file's order
    std::vector<int> mask;      // the channel map written into the file, if any
    double slack;               // of the signal's rms, for a lossy coding
};
static void PrintTo(const layout_case &c, std::ostream *out) { *out << c.name; }

class folds : public ::testing::TestWithParam<layout_case> {};

// A tone in one channel at a time, silence in the rest: the sides' levels are that channel's share.
TEST_P(folds, each_channel_to_its_place_in_stereo)
{
    const layout_case &c = GetParam();
    int channels = (int)c.places.size();
    temp_dir dir;
    for (int lit = 0; lit < channels; lit++) {
        SCOPED_TRACE("channel " + std::to_string(lit));
        std::string path = dir.file("layout" + std::to_string(lit) + ".nuv");
        std::vector<int16_t> one = tone(c.rate, 1, 0.5, 1000), samples(one.size() * (size_t)channels);
        for (size_t f = 0; f < one.size(); f++)
            samples[f * (size_t)channels + (size_t)lit] = one[f];
        ASSERT_TRUE(write_sound(path, c.format, c.rate, channels, samples, c.mask));
        sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
        ASSERT_NE(stream, nullptr);
        std::vector<int16_t> out = read_all(stream, 44100 / 2), side[2];
        sound_stream_close(stream);
        for (size_t i = 2 * 4410; i < out.size() - 2 * 4410; i++)
            side[i % 2].push_back(out[i]);
        double in = rms(one, 0, one.size());
        EXPECT_NEAR(rms(side[0], 0, side[0].size()), share[c.places[lit]].left * in, c.slack * in) << "left";
        EXPECT_NEAR(rms(side[1], 0, side[1].size()), share[c.places[lit]].right * in, c.slack * in) << "right";
    }
}

static std::vector<layout_case> layout_cases(void)
{
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16, wavex = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
              flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16, vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS,
              opus = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    return {
        {"wav_3_channels_in_the_default_order", wav, 44100, {FL, FR, FC}, {}, 0.01},
        {"wav_4_channels_in_the_default_order", wav, 44100, {FL, FR, FC, LFE}, {}, 0.01},
        {"wav_5_1_in_the_default_order", wav, 44100, {FL, FR, FC, LFE, BL, BR}, {}, 0.01},
        {"wav_8_channels_in_the_default_order", wav, 44100, {FL, FR, FC, LFE, BL, BR, FL, FR}, {}, 0.01},  // then FLC, FRC
        {"wav_5_1_with_side_surrounds_in_its_mask", wavex, 44100, {FL, FR, FC, LFE, SL, SR},
         {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
          SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT}, 0.01},
        {"wav_quad_in_its_mask", wavex, 44100, {FL, FR, BL, BR},
         {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT}, 0.01},
        {"flac_3_channels", flac, 44100, {FL, FR, FC}, {}, 0.01},
        {"flac_5_1", flac, 44100, {FL, FR, FC, LFE, BL, BR}, {}, 0.01},
        {"flac_6_1", flac, 44100, {FL, FR, FC, LFE, BC, SL, SR}, {}, 0.01},
        {"flac_7_1", flac, 44100, {FL, FR, FC, LFE, BL, BR, SL, SR}, {}, 0.01},
        {"vorbis_3_channels", vorbis, 44100, {FL, FC, FR}, {}, 0.06},
        {"vorbis_quad", vorbis, 44100, {FL, FR, BL, BR}, {}, 0.06},
        {"vorbis_5_1", vorbis, 44100, {FL, FC, FR, BL, BR, LFE}, {}, 0.06},
        {"vorbis_7_1", vorbis, 44100, {FL, FC, FR, SL, SR, BL, BR, LFE}, {}, 0.06},
        {"opus_5_1", opus, 48000, {FL, FC, FR, BL, BR, LFE}, {}, 0.1},
    };
}

INSTANTIATE_TEST_SUITE_P(layouts, folds, ::testing::ValuesIn(layout_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Every channel at once, loud: the sums past full scale are held at full scale.
TEST(sound_stream, a_fold_down_past_full_scale_clips_instead_of_wrapping)
{
    temp_dir dir;
    std::string path = dir.file("loud.wav");
    std::vector<int16_t> one = tone(44100, 1, 0.2, 100), samples(one.size() * 6);
    for (size_t f = 0; f < one.size(); f++)
        for (size_t c = 0; c < 6; c++)
            samples[f * 6 + c] = (int16_t)(one[f] * 2.7);  // 12000 each: 2.4 times that on a side
    ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6, samples));
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<int16_t> out = read_all(stream, (int64_t)one.size());
    sound_stream_close(stream);
    int16_t highest = 0, lowest = 0;
    for (size_t f = 0; f < one.size(); f++) {
        highest = std::max(highest, out[2 * f]);
        lowest = std::min(lowest, out[2 * f]);
        if (std::abs(one[f]) > 1000) {
            ASSERT_EQ(out[2 * f] > 0, one[f] > 0) << "frame " << f << " wrapped";
        }
    }
    EXPECT_EQ(highest, 32767);
    EXPECT_EQ(lowest, -32768);
}

static size_t open_descriptors(void)
{
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        count++;
    }
    return count;
}

TEST(sound_stream, files_that_cannot_open_give_no_stream_and_harmless_calls)
{
    temp_dir dir;
    write_bytes(dir.file("empty"), "");
    std::string garbage;
    for (int i = 0; i < 5000; i++)
        garbage += (char)((i * 7919 + 13) % 251);
    write_bytes(dir.file("garbage"), garbage);
    ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0755), 0);
    // A FIFO with no writer blocks a plain open; one whose writer never writes blocks every read.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo_with_writer").c_str(), 0644), 0);
    int writer = open(dir.file("fifo_with_writer").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("device").c_str()), 0);
    size_t descriptors = open_descriptors();
    for (const char *name : {"missing", "empty", "garbage", "directory", "fifo", "fifo_with_writer", "device"}) {
        SCOPED_TRACE(name);
        sound_stream *stream = sound_stream_open(dir.file(name).c_str(), SOUND_MPEG_ACCURATE, 0);
        EXPECT_EQ(stream, nullptr);
    }
    EXPECT_EQ(open_descriptors(), descriptors) << "a refused file is closed again";
    close(writer);
    ASSERT_TRUE(write_sound(dir.file("music.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone(44100, 2, 0.1, 300)));
    ASSERT_EQ(symlink(dir.file("music.wav").c_str(), dir.file("link").c_str()), 0);
    sound_stream *linked = sound_stream_open(dir.file("link").c_str(), SOUND_MPEG_ACCURATE, 0);
    EXPECT_NE(linked, nullptr) << "a link to a sound file is that file";
    sound_stream_close(linked);
    int16_t frame[2] = {7, 7};
    EXPECT_FALSE(sound_stream_play(0, nullptr));
    EXPECT_EQ(sound_stream_time(nullptr), 0);
    EXPECT_EQ(sound_stream_read(nullptr, frame, 1), 0);
    EXPECT_EQ(frame[0], 0);
    EXPECT_FALSE(sound_stream_stop(nullptr));
    EXPECT_FALSE(sound_stream_close(nullptr));
}

TEST(sound_stream, truncated_file_ends_where_its_data_ends)
{
    ASSERT_TRUE(virtual_clock_chosen());
    temp_dir dir;
    std::string whole = dir.file("whole.mp3"), cut = dir.file("cut.mp3");
    ASSERT_TRUE(write_sound(whole, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, tone(44100, 2, 2.0, 440)));
    std::string bytes = read_bytes(whole);
    write_bytes(cut, bytes.substr(0, bytes.size() / 2));
    sound_stream *stream = sound_stream_open(cut.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    std::vector<int16_t> out((size_t)2 * 88200);
    int64_t frames = sound_stream_read(stream, out.data(), 88200);
    EXPECT_GT(frames, 20000);
    EXPECT_LT(frames, 70000);
    EXPECT_LT(rms(out, 2 * (size_t)frames, out.size()), 1.0);  // silence after the end, no burst
    EXPECT_EQ(sound_stream_time(stream), (int32_t)(frames * 1000 / 44100));
    sound_stream_close(stream);
}

// Everything the process writes to standard output and error while `run` runs.
static std::string printed_during(const std::function<void()> &run)
{
    temp_dir dir;
    fflush(stdout);
    fflush(stderr);
    int saved_out = dup(1), saved_err = dup(2);
    int sink = open(dir.file("printed").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(sink, 1);
    dup2(sink, 2);
    run();
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(sink);
    close(saved_out);
    close(saved_err);
    return read_bytes(dir.file("printed"));
}

TEST(sound_stream, damaged_stretch_of_an_mp3_is_skipped_quietly_and_the_music_plays_on)
{
    temp_dir dir;
    std::string whole = dir.file("whole.mp3"), damaged = dir.file("damaged.mp3");
    ASSERT_TRUE(write_sound(whole, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, tone(44100, 2, 6.0, 440)));
    std::string bytes = read_bytes(whole), junk = noise_bytes(200000, 99);
    write_bytes(damaged, bytes.substr(0, bytes.size() / 2) + junk + bytes.substr(bytes.size() / 2));

    int64_t frames = 0;
    std::vector<int16_t> out((size_t)2 * 44100 * 12);
    std::string printed = printed_during([&] {
        sound_stream *stream = sound_stream_open(damaged.c_str(), SOUND_MPEG_ACCURATE, 0);
        if (!stream)
            return;
        frames = sound_stream_read(stream, out.data(), 44100 * 12);
        sound_stream_close(stream);
    });
    EXPECT_EQ(printed, "");
    // All six seconds of the tone are there, and the last one is the tone again.
    EXPECT_GE(frames, 6 * 44100 - 2 * 1152);
    ASSERT_GT(frames, 44100);
    double tone_rms = 12000 / sqrt(2.0);
    EXPECT_NEAR(rms(out, 2 * (size_t)(frames - 44100), 2 * (size_t)(frames - 4410)), tone_rms, 0.1 * tone_rms);
}

// Below 173 Hz the resampler cannot raise the rate to 44.1 kHz; above 384 kHz it cannot bring
// it down as fast as the music plays.
TEST(sound_stream, rates_the_resampler_cannot_serve_are_refused_and_the_rest_play_to_their_end)
{
    ASSERT_TRUE(virtual_clock_chosen());
    struct { int rate; bool plays; } cases[] = {
        {1, false}, {172, false}, {173, true}, {200, true}, {8000, true}, {48000, true},
        {192000, true}, {384000, true}, {384001, false}, {2822400, false}, {11289600, false},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        std::string path = dir.file(std::to_string(c.rate) + ".wav");
        int frames = c.rate / 5 > 8 ? c.rate / 5 : 8;  // 0.2 s, or 8 frames for the slowest
        ASSERT_TRUE(write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 1, std::vector<int16_t>(frames, 1000)));
        sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
        EXPECT_EQ(stream != nullptr, c.plays);
        if (!stream)
            continue;
        std::vector<int16_t> out((size_t)2 * 44100);
        int64_t expected = (int64_t)((double)frames * 44100 / c.rate);
        int64_t got = sound_stream_read(stream, out.data(), 44100);
        EXPECT_NEAR((double)got, (double)expected, 2 + expected / 100);
        EXPECT_EQ(sound_stream_read(stream, out.data(), 44100), 0);
        EXPECT_EQ(sound_stream_time(stream), (int32_t)(got * 1000 / 44100));
        sound_stream_close(stream);
    }
}

// The audio output decodes on its own thread; a stop must not wait for it to cross the damage.
TEST(sound_stream, stop_is_prompt_while_the_decoder_crosses_a_long_damaged_stretch)
{
    temp_dir dir;
    std::string whole = dir.file("whole.mp3"), damaged = dir.file("damaged.mp3");
    ASSERT_TRUE(write_sound(whole, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, tone(44100, 2, 4.0, 440)));
    std::string bytes = read_bytes(whole);
    size_t half = bytes.size() / 2;
    // 8 GB of zeros in the middle, as a download that never filled its file leaves: a sparse
    // hole, made at once, that takes the decoder minutes to resynchronise across.
    int fd = open(damaged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), half), (ssize_t)half);
    ASSERT_EQ(pwrite(fd, bytes.data() + half, bytes.size() - half, (off_t)half + (8LL << 30)),
              (ssize_t)(bytes.size() - half));
    close(fd);
    sound_stream *stream = sound_stream_open(damaged.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);

    std::atomic<int64_t> frames{0};
    std::atomic<bool> done{false};
    std::thread output([&] {
        std::vector<int16_t> buffer(2 * 1024);
        int64_t got;
        while ((got = sound_stream_read(stream, buffer.data(), 1024)) > 0)
            frames += got;
        done = true;
    });
    // The tone's first half (2 s less a frame or two at the cut) is out: the damage comes next.
    ASSERT_TRUE(wait_for([&] { return frames >= 80000 || done; })) << "frames read: " << frames;
    sound_stream_stop(stream);
    if (!wait_for([&] { return done.load(); })) {
        output.detach();  // still crossing the damage: the stream is left to it
        FAIL() << "the output's read went on after the stop; frames read: " << frames;
    }
    output.join();
    EXPECT_LT(frames, 3 * 44100) << "nothing after the damage is read once stopped";
    sound_stream_close(stream);
}

// A header's word on the length: what a stream decodes to is its length, whatever its header
// says (a FLAC written to a pipe says "unknown", a cut Ogg file says ages, an MP3 without a Xing
// frame gives a guess from its first frame's bitrate), and however short it says it is.
// Loud noise, then a quiet tone: a VBR encoder spends many bits on the first, few on the rest.
static std::vector<int16_t> noise_then_tone(double noise_seconds, double seconds)
{
    std::vector<int16_t> samples = tone(44100, 2, seconds, 440);
    uint32_t state = 5;
    for (size_t i = 0; i < (size_t)(noise_seconds * 44100) * 2; i++) {
        state = state * 1664525u + 1013904223u;
        samples[i] = (int16_t)((int32_t)(state >> 16) - 32768);
    }
    for (size_t i = (size_t)(noise_seconds * 44100) * 2; i < samples.size(); i++)
        samples[i] = (int16_t)(samples[i] / 8);
    return samples;
}

static bool write_vbr_mp3(const std::string &path, const std::vector<int16_t> &samples)
{
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    int mode = SF_BITRATE_MODE_VARIABLE;
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    std::vector<float> floats(samples.begin(), samples.end());
    for (float &f : floats)
        f /= 32768.0f;
    bool ok = sf_writef_float(file, floats.data(), (sf_count_t)samples.size() / 2) == (sf_count_t)samples.size() / 2;
    return sf_close(file) == 0 && ok;
}

// The first frame's bytes when it is the encoder's Xing or Info frame (MPEG 1 layer III), else 0.
static size_t xing_frame_bytes(const std::string &mp3)
{
    static const int kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const unsigned char *h = (const unsigned char *)mp3.data();
    if (mp3.size() < 200 || h[0] != 0xff || (h[1] & 0xfe) != 0xfa)
        return 0;
    size_t bytes = (size_t)(144 * 1000 * kbps[h[2] >> 4] / 44100 + ((h[2] >> 1) & 1));
    std::string head = mp3.substr(0, 200);
    return head.find("Xing") != std::string::npos || head.find("Info") != std::string::npos ? bytes : 0;
}

struct length_case {
    const char *name;
    double shortest, longest;  // seconds of music the file really holds
    std::function<bool(const temp_dir &dir, const std::string &path)> make;
};

static std::vector<length_case> length_cases(void)
{
    auto sound = [](int format, int rate, double seconds) {
        return [=](const temp_dir &, const std::string &path) {
            return write_sound(path, format, rate, 2, tone(rate, 2, seconds, 440));
        };
    };
    auto first_half = [](int format, int rate) {
        return [=](const temp_dir &dir, const std::string &path) {
            std::string whole = dir.file("whole");
            bool ok = write_sound(whole, format, rate, 2, tone(rate, 2, 6.0, 440));
            std::string bytes = read_bytes(whole);
            write_bytes(path, bytes.substr(0, bytes.size() / 2));
            return ok;
        };
    };
    auto flac_saying = [](uint64_t samples) {
        return [=](const temp_dir &dir, const std::string &path) {
            std::string whole = dir.file("whole");
            bool ok = write_sound(whole, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, tone(44100, 2, 3.0, 440));
            write_bytes(path, with_flac_samples(read_bytes(whole), samples));
            return ok;
        };
    };
    auto saying = [](int format, int rate, std::function<std::string(std::string)> claim) {
        return [=](const temp_dir &dir, const std::string &path) {
            std::string whole = dir.file("whole");
            bool ok = write_sound(whole, format, rate, 2, tone(rate, 2, 3.0, 440));
            std::string bytes = read_bytes(whole), claimed = claim(bytes);
            write_bytes(path, claimed);
            return ok && claimed != bytes;
        };
    };
    auto last_granule_10 = [](std::string ogg) { return with_last_ogg_granule(ogg, 10); };
    // Links of the seconds given, at the rates and channels given, one after another.
    struct link { int rate, channels; double seconds; };
    auto chain = [](int format, std::vector<link> links) {
        return [=](const temp_dir &dir, const std::string &path) {
            std::vector<std::string> files;
            bool ok = true;
            for (const link &l : links) {
                files.push_back(dir.file("link" + std::to_string(files.size())));
                ok &= write_sound(files.back(), format, l.rate, l.channels, tone(l.rate, l.channels, l.seconds, 440));
            }
            write_bytes(path, chained(files));
            return ok;
        };
    };
    const int vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS, opus = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    return {
        {"wav", 3.0, 3.0, sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3.0)},
        {"flac_of_unknown_length", 3.0, 3.0, flac_saying(0)},
        {"flac_claiming_2_to_the_36_samples", 3.0, 3.0, flac_saying((1ULL << 36) - 1)},
        {"flac_claiming_10_samples", 3.0, 3.0, flac_saying(10)},
        {"ogg_vorbis_whose_last_page_claims_10_samples", 2.95, 3.0,
         saying(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, last_granule_10)},
        // libsndfile's Opus decoder takes a last page that ends before the page ahead of it as
        // the end's trim, and drops that page (0.2 s here); the pages before it all play.
        {"opus_whose_last_page_claims_10_samples", 2.75, 3.0, saying(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, last_granule_10)},
        {"mp3_whose_info_frame_counts_10_frames", 3.0, 3.05,
         saying(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, [](std::string mp3) { return with_xing_frames(mp3, 10); })},
        {"chained_ogg_vorbis_of_three_links", 3.45, 3.5, chain(vorbis, {{44100, 2, 1.0}, {44100, 2, 1.0}, {44100, 2, 1.5}})},
        {"chained_ogg_vorbis_whose_second_link_is_mono_at_22050_hz", 2.95, 3.0,
         chain(vorbis, {{44100, 2, 1.0}, {22050, 1, 2.0}})},
        {"chained_opus_of_two_links", 3.45, 3.5, chain(opus, {{48000, 2, 1.0}, {48000, 2, 2.5}})},
        // A Vorbis link, then an Opus link cut in its middle, then one that is not Ogg at all.
        {"chained_vorbis_then_half_an_opus_then_junk", 1.9, 2.55, [](const temp_dir &dir, const std::string &path) {
             std::string vorbis = dir.file("vorbis"), opus = dir.file("opus");
             bool ok = write_sound(vorbis, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, tone(44100, 2, 1.0, 440)) &&
                       write_sound(opus, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, tone(48000, 2, 3.0, 440));
             std::string second = read_bytes(opus);
             write_bytes(path, read_bytes(vorbis) + second.substr(0, second.size() / 2) + noise_bytes(100000, 7));
             return ok;
         }},
        {"first_half_of_an_ogg_vorbis", 1.0, 3.5, first_half(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100)},
        {"first_half_of_an_opus", 1.0, 3.5, first_half(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000)},
        {"vbr_mp3_without_a_xing_frame", 12.0, 12.0, [](const temp_dir &dir, const std::string &path) {
             std::string whole = dir.file("whole");
             bool ok = write_vbr_mp3(whole, noise_then_tone(2.0, 12.0));
             std::string bytes = read_bytes(whole);
             size_t xing = xing_frame_bytes(bytes);
             write_bytes(path, bytes.substr(xing));
             return ok && xing > 0;
         }},
        // 50 MB of random bytes after the first 20 kB: chance frame headers all through it.
        {"mp3_with_50_mb_of_random_bytes_inside", 5.9, 6.0, [](const temp_dir &dir, const std::string &path) {
             std::string whole = dir.file("whole");
             bool ok = write_sound(whole, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, tone(44100, 2, 6.0, 440));
             std::string bytes = read_bytes(whole);
             write_bytes(path, bytes.substr(0, 20000) + noise_bytes(50000000, 31) + bytes.substr(20000));
             return ok;
         }},
    };
}

static void PrintTo(const length_case &c, std::ostream *out) { *out << c.name; }

class real_length : public ::testing::TestWithParam<length_case> {};

// The length is known before the stream is read, equals what reading it gives, and no decoder
// prints a word on the way.
TEST_P(real_length, is_what_the_file_decodes_to_whatever_its_header_says)
{
    temp_dir dir;
    std::string path = dir.file("music.nuv");
    ASSERT_TRUE(GetParam().make(dir, path));
    int64_t length = -1, frames = 0;
    std::string printed = printed_during([&] {
        sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
        if (!stream)
            return;
        length = sound_stream_length(stream);
        std::vector<int16_t> buffer(2 * 44100);
        int64_t got;
        while ((got = sound_stream_read(stream, buffer.data(), 44100)) > 0 && frames < 44100 * 1000)
            frames += got;
        sound_stream_close(stream);
    });
    EXPECT_EQ(printed, "");
    EXPECT_GE(frames, (int64_t)((GetParam().shortest - 0.05) * 44100)) << "frames decoded";
    EXPECT_LE(frames, (int64_t)((GetParam().longest + 0.05) * 44100)) << "frames decoded";
    EXPECT_NEAR((double)length, (double)frames, 4) << "length before reading, against the frames read";
}

INSTANTIATE_TEST_SUITE_P(files, real_length, ::testing::ValuesIn(length_cases()),
                         [](const auto &info) { return std::string(info.param.name); });
