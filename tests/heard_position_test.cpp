// The music position against the music heard: a private sound server with a null sink, the sound
// layer playing to it (through SDL, or through its own PipeWire output), and the sink's monitor
// recorded; one table over the servers.
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>

#include "sound/sound.h"
#include "sound/sound_output_keeper.h"
#include "support/pulse.h"
#include "support/sounds.h"
#include "support/waiting.h"

constexpr int callback_buffer_ms = 4096 * 1000 / 44100;  // the buffer the layer asks SDL for
// ms: how far the error strays from its median where the output is told when its frames are
// heard: the 95th percentile as on PulseAudio, the worst by no more than the targets allow (a
// median within 5 ms of the music heard, the worst within 17).
constexpr double told_p95_spread_ms = 10, told_worst_spread_ms = 17 - 5;

// Noise, so that every stretch of it is found in one place of the music only.
static std::vector<int16_t> noise(int frames)
{
    std::vector<int16_t> samples((size_t)frames * 2);
    uint32_t state = 12345;
    for (int16_t &s : samples) {
        state = state * 1664525u + 1013904223u;
        s = (int16_t)((int32_t)(state >> 16) % 12000 - 6000);
    }
    return samples;
}

struct play_run {
    std::vector<position_reading> readings;
    heard_map map;
};

// Plays the music once from its start with the monitor recorded, reading the position as the
// show's loop does until it has held at the end for half a second.
static void play_once(const sound_server &server, const std::string &path, const std::vector<int16_t> &music,
                      play_run &run)
{
    monitor_recording recording;
    ASSERT_TRUE(recording.start(server)) << recording.error;
    ASSERT_TRUE(recording.wait_heard(monotonic_now_ns(), 60000))
        << "the monitor recorded nothing within a minute";
    sound_stream *stream = sound_stream_open(path.c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(sound_stream_play(0, stream));
    int64_t deadline = monotonic_now_ns() + 120000000000LL, end_seen = 0;
    while (monotonic_now_ns() < deadline && (end_seen == 0 || monotonic_now_ns() < end_seen + 500000000)) {
        run.readings.push_back(take_reading([stream] { return sound_stream_time(stream); }));
        if (run.readings.back().reported_ms >= 6000 && end_seen == 0)
            end_seen = run.readings.back().at_ns;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sound_stream_close(stream);
    ASSERT_NE(end_seen, 0) << "the position did not reach the end of the 6 s music within two minutes; last "
                           << run.readings.back().reported_ms << " ms";
    ASSERT_TRUE(recording.wait_heard(run.readings.back().at_ns, 60000))
        << "the monitor's recording did not reach the last reading within a minute";
    recording.stop();
    run.map = map_heard_music(recording, music);
    ASSERT_FALSE(run.map.pieces.empty()) << "the music is not in the monitor's recording";
}

// The sound layer's output opened on the private server, with the music written to noise.wav in
// `dir`. The output first: the monitor, recorded after, sees no change of the sink's latency.
static void open_output(const sound_server &server, const server_case &c, const temp_dir &dir,
                        const std::vector<int16_t> &music)
{
    if (server.missing)
        GTEST_SKIP() << server.error;
    ASSERT_FALSE(server.server.empty()) << server.error;
    server.point_clients_here(c.sdl_driver);
    ASSERT_TRUE(write_sound(dir.file("noise.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, music));
    sound_init(44100, 32, 0);
    // sound_init does not wait: the output opens on the layer's own thread.
    ASSERT_TRUE(wait_for([] { return sound_active_clock() == SOUND_CLOCK_DEVICE; }))
        << "waited for the " << c.output << " output with SDL_AUDIODRIVER=" << c.sdl_driver << "; last seen clock "
        << sound_active_clock() << ": " << SDL_GetError();
    ASSERT_STREQ(sound_output_name(), c.output) << "the output opened with SDL_AUDIODRIVER=" << c.sdl_driver;
}

void PrintTo(const server_case &c, std::ostream *out) { *out << c.name; }

class heard_position : public ::testing::TestWithParam<server_case> {
protected:
    sound_server server{GetParam().kind};
    temp_dir dir;
    void open(const std::vector<int16_t> &music) { open_output(server, GetParam(), dir, music); }
    // A case that stopped early leaves SDL's audio on its server's driver: the next case would
    // open its output there, on a server that has gone.
    void TearDown() override { SDL_Quit(); }
};

// Where the sound server itself is starved the output runs dry without SDL's callback seeing it,
// and what is heard after is not known to the client: the bounds are checked up to a dry spell.
// A run that ran dry within its first two seconds is played again, up to four times in all, and
// the run that went longest before one is checked.
TEST_P(heard_position, follows_the_heard_music_smoothly_and_never_runs_back)
{
    std::vector<int16_t> music = noise(44100 * 6);
    open(music);
    if (HasFatalFailure() || IsSkipped())
        return;

    play_run run, best;
    std::vector<position_reading> clean, best_clean;
    std::string attempts;
    for (int attempt = 0; attempt < 4 && best_clean.size() < 2000; attempt++) {
        run = play_run();
        play_once(server, dir.file("noise.wav"), music, run);
        if (HasFatalFailure())
            return;
        for (size_t i = 1; i < run.readings.size(); i++)
            ASSERT_GE(run.readings[i].reported_ms, run.readings[i - 1].reported_ms) << "reading " << i;
        clean.clear();
        // The output was already starved while its last two buffers drained before the sink ran dry.
        int64_t starved_from = run.map.first_dry_ns() - 2 * callback_buffer_ms * 1000000LL;
        for (const position_reading &r : run.readings)
            if (r.at_ns < starved_from)
                clean.push_back(r);
        attempts += "run " + std::to_string(attempt + 1) + ": " + std::to_string(run.readings.size()) + " readings, " +
                    std::to_string(clean.size()) + " before the output ran dry (" + std::to_string(run.map.gaps) +
                    " times); ";
        if (clean.size() > best_clean.size()) {
            best = run;
            best_clean = clean;
        }
    }
    SDL_Quit();

    // A third of a second of music at the least: several callbacks.
    sync_errors errors = measure_errors(best_clean, best.map);
    ASSERT_GT(errors.signed_ms.size(), 300u) << "too few readings to compare with the heard music: " << attempts;
    printf("position - heard: |median| %.1f ms, 95th %.1f ms, worst lead %.1f ms, worst lag %.1f ms; %s\n",
           errors.median_abs, errors.p95_abs, errors.worst_lead, errors.worst_lag, attempts.c_str());
    // On PipeWire through SDL what waits ahead of SDL's callback changes with the graph's period,
    // from run to run and now and then within one (measured: from half a buffer less to half a
    // buffer more than on PulseAudio, and a step of half a buffer in a run), and neither SDL nor
    // the server's PulseAudio protocol (0 for the stream's latency) tells it: there the distance is
    // only held to within two buffers. The layer's own PipeWire output is told, and keeps within
    // the targets themselves (measured: within about a millisecond).
    bool told = !strcmp(GetParam().output, "PipeWire");
    bool pulseaudio = GetParam().kind == server_pulseaudio;
    double lead_bound = told ? 17.0 : pulseaudio ? 20.0 : 2.0 * callback_buffer_ms;
    double lag_bound = told ? 17.0 : pulseaudio ? 40.0 : 2.0 * callback_buffer_ms;
    EXPECT_LE(errors.worst_lead, lead_bound) << "ahead of the heard music";
    EXPECT_LE(errors.worst_lag, lag_bound) << "behind the heard music";
    if (pulseaudio) {
        EXPECT_LE(errors.p95_abs - errors.median_abs, 10.0) << "the error strays";
    }
    if (told) {
        EXPECT_LE(errors.median_abs, 5.0) << "the median error";
        EXPECT_LE(errors.p95_abs - errors.median_abs, told_p95_spread_ms) << "the error strays";
        EXPECT_LE(errors.worst_abs - errors.median_abs, told_worst_spread_ms) << "the error strays at worst";
    }

    // Steps between readings about a millisecond apart: a small part of the callback's buffer. A
    // reading held up by the scheduler sees the position move on by that time as well: the step is
    // what it moved beyond the time between the readings.
    std::vector<double> steps;
    for (size_t i = 1; i < best.readings.size(); i++) {
        const position_reading &a = best.readings[i - 1], &b = best.readings[i];
        if (b.reported_ms > a.reported_ms)
            steps.push_back(b.reported_ms - a.reported_ms - (double)(b.at_ns - a.at_ns) / 1e6);
    }
    ASSERT_GT(steps.size(), 100u);
    std::sort(steps.begin(), steps.end());
    EXPECT_LE(steps[steps.size() / 2], callback_buffer_ms / 16.0) << "median step";
    EXPECT_LE(steps[steps.size() * 9 / 10], callback_buffer_ms / 8.0) << "90th percentile step";
}

// The sound server stopped outright (SIGSTOP) takes no more frames: the position runs on no
// further than the frames handed out to it, holds while it is stopped, and goes on when it is
// let go.
TEST_P(heard_position, holds_while_the_output_is_stalled_and_goes_on_after)
{
    open(noise(44100 * 20));
    if (HasFatalFailure() || IsSkipped())
        return;
    sound_stream *stream = sound_stream_open(dir.file("noise.wav").c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(sound_stream_play(0, stream));
    int32_t position = 0;
    ASSERT_TRUE(wait_for([&] { return (position = sound_stream_time(stream)) >= 1000; }))
        << "the position did not reach 1 s; last " << position << " ms";

    kill(server.pid, SIGSTOP);
    int32_t at_stop = sound_stream_time(stream), held = at_stop;
    int64_t unchanged_since = monotonic_now_ns();
    bool holds = wait_for([&] {
        int32_t now = sound_stream_time(stream);
        if (now != held) {
            held = now;
            unchanged_since = monotonic_now_ns();
        }
        return monotonic_now_ns() - unchanged_since > 500000000;
    });
    kill(server.pid, SIGCONT);
    EXPECT_TRUE(holds) << "the position still moved with the server stopped; last " << held << " ms";
    // What SDL had handed out when the server stopped: the buffer queued, the one being filled,
    // and one more if a request was on its way.
    EXPECT_LE(held - at_stop, 3 * callback_buffer_ms + 10) << "ran on from " << at_stop << " ms";

    EXPECT_TRUE(wait_for([&] { return (position = sound_stream_time(stream)) >= held + 1000; }))
        << "the position did not go on after the server was let go; last " << position << " ms, held at " << held;
    sound_stream_close(stream);
    SDL_Quit();
}

INSTANTIATE_TEST_SUITE_P(servers, heard_position, ::testing::ValuesIn(server_cases),
                         [](const auto &info) { return std::string(info.param.name); });
