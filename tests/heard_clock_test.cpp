// The heard clock's arithmetic on a clock the test controls: callbacks and readings at given
// times, at 1000 frames a second so that a frame is a millisecond.
#include <gtest/gtest.h>

#include <random>

#include "sound/sound_heard_clock.h"

struct clock_step {
    int64_t at_ms;
    bool callback;       // else a reading
    int64_t handed;      // callback: frames handed out before it; reading: stream frames so far
    int64_t buffer;      // callback: frames it hands out
    int64_t queued;      // callback: frames ahead of them on the way out
    int64_t expect;      // reading: the stream frame heard
};
constexpr clock_step callback(int64_t at, int64_t handed, int64_t buffer, int64_t queued)
{
    return {at, true, handed, buffer, queued, 0};
}
constexpr clock_step reading(int64_t at, int64_t stream_handed, int64_t expect)
{
    return {at, false, stream_handed, 0, 0, expect};
}

struct clock_case {
    const char *name;
    std::vector<clock_step> steps;
};

static const clock_case clock_cases[] = {
    {"before_play_and_before_the_first_callback_it_is_0",
     {reading(0, 0, 0), reading(5000, 0, 0), callback(6000, 0, 100, 100), reading(6050, 100, 0)}},
    {"between_callbacks_it_runs_on_from_what_went_out_less_what_is_queued",
     {callback(1000, 500, 100, 100), reading(1000, 600, 400), reading(1001, 600, 401),
      reading(1050, 600, 450), reading(1099, 600, 499)}},
    {"when_the_output_stops_asking_it_holds_at_the_frames_handed_out",
     {callback(1000, 500, 100, 100), reading(1100, 600, 500), reading(1150, 600, 550),
      reading(1200, 600, 600), reading(90000, 600, 600)}},
    {"a_late_callback_moves_the_estimate_by_an_eighth_of_its_lateness",
     {callback(1000, 500, 100, 100), reading(1120, 600, 520), callback(1120, 600, 100, 100),
      reading(1130, 700, 528), reading(1200, 700, 598), reading(1450, 700, 700)}},
    {"callbacks_on_time_keep_it_on_the_estimate",
     {callback(1000, 500, 100, 100), reading(1099, 600, 499), callback(1100, 600, 100, 100),
      reading(1100, 700, 500), reading(1160, 700, 560), callback(1200, 700, 100, 100), reading(1201, 800, 601)}},
    {"a_grown_queue_is_taken_an_eighth_at_a_time",
     {callback(1000, 500, 100, 100), callback(1100, 600, 100, 120), reading(1100, 700, 500),
      reading(1140, 700, 538)}},
    {"a_callback_held_up_while_the_output_played_on_does_not_hold_the_clock_back",
     {callback(1000, 500, 100, 100), callback(1150, 600, 100, 100), reading(1150, 700, 550),
      reading(1199, 700, 599), callback(1200, 700, 100, 100), reading(1200, 800, 600), reading(1250, 800, 650)}},
    {"after_the_output_ran_dry_the_second_late_callback_is_taken_and_waited_for",
     {callback(1000, 500, 100, 100), callback(1250, 600, 100, 100), reading(1250, 700, 600),
      reading(1300, 700, 650), callback(1350, 700, 100, 100), reading(1350, 800, 700), reading(1400, 800, 700),
      reading(1460, 800, 710)}},
    {"a_much_grown_queue_is_taken_at_the_second_callback_and_waited_for",
     {callback(1000, 500, 100, 100), reading(1080, 600, 480), callback(1080, 600, 100, 300),
      reading(1080, 700, 480), reading(1180, 700, 580), callback(1180, 700, 100, 300), reading(1180, 800, 580),
      reading(1300, 800, 580), reading(1380, 800, 600)}},
    {"a_callback_far_ahead_of_the_estimate_is_taken_whole",
     {callback(1000, 500, 100, 100), callback(1050, 700, 100, 100), reading(1050, 800, 600)}},
    {"it_never_passes_the_frames_handed_out",
     {callback(1000, 500, 100, 0), reading(1100, 600, 600), reading(1200, 600, 600)}},
    {"silence_queued_ahead_of_the_music_reads_0_until_it_is_heard",
     {callback(1000, 0, 100, 300), reading(1150, 100, 0), reading(1300, 100, 0), reading(1350, 100, 50),
      reading(1500, 100, 100)}},
    {"at_the_end_of_the_stream_it_holds_at_the_length",
     {callback(1000, 900, 100, 100), reading(1050, 950, 850), callback(1100, 1000, 100, 100),
      reading(1150, 950, 950), reading(1190, 950, 950), callback(1200, 1100, 100, 100), reading(1300, 950, 950)}},
    {"a_clock_reading_before_the_callback_time_does_not_run_back",
     {callback(1000, 500, 100, 100), reading(999, 600, 400)}},
};

class heard_clock_cases : public ::testing::TestWithParam<clock_case> {};

TEST_P(heard_clock_cases, reads_as_the_table_says)
{
    heard_clock clock = heard_clock_start(1000);
    for (size_t i = 0; i < GetParam().steps.size(); i++) {
        const clock_step &s = GetParam().steps[i];
        int64_t now = s.at_ms * 1000000;
        if (s.callback)
            clock = heard_clock_on_callback(clock, now, s.handed, s.buffer, s.queued);
        else
            EXPECT_EQ(heard_stream_frame(clock, now, s.handed), s.expect) << "step " << i << " at " << s.at_ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(table, heard_clock_cases, ::testing::ValuesIn(clock_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Callbacks early, late and missing, the queue estimate changing: read between them, the clock
// never runs back and never passes what went out.
TEST(heard_clock, under_any_callback_timing_it_never_runs_back_or_ahead)
{
    std::mt19937 random(7);
    for (int run = 0; run < 200; run++) {
        heard_clock clock = heard_clock_start(44100);
        int64_t now = 0, handed = 0, last = 0;
        for (int callbacks = 0; callbacks < 100; callbacks++) {
            now += (int64_t)(random() % 100000000);  // up to 100 ms
            int64_t buffer = 256 << (random() % 4), queued = (int64_t)(random() % 8192);
            clock = heard_clock_on_callback(clock, now, handed, buffer, queued);
            handed += buffer;
            for (int r = 0; r < 3; r++) {
                now += (int64_t)(random() % 30000000);
                int64_t heard = heard_clock_frame(clock, now);
                ASSERT_GE(heard, last) << "run " << run << " callback " << callbacks;
                ASSERT_LE(heard, handed) << "run " << run << " callback " << callbacks;
                last = heard;
            }
        }
    }
}

// An output that asks in its own period, each callback some time after the room opened (up to a
// quarter of the buffer, as PulseAudio's null sink does): the smoothed clock runs behind what is
// heard by about the callbacks' mean lateness, and strays from that by far less than a single
// callback's count, which is off by 0 to 25 frames.
TEST(heard_clock, callbacks_late_by_varying_times_are_smoothed_out)
{
    std::mt19937 random(11);
    heard_clock clock = heard_clock_start(1000);
    int64_t least = INT64_MAX, most = INT64_MIN;
    for (int k = 0; k < 400; k++) {
        int64_t due_ms = 1000 + 100 * k, late_ms = (int64_t)(random() % 26);
        // Heard at time t: t - 1000. The callback due at heard frame 100 k hands out the buffer
        // after the one queued.
        clock = heard_clock_on_callback(clock, (due_ms + late_ms) * 1000000, 100 * k + 100, 100, 100);
        for (int64_t t = due_ms + late_ms; t < due_ms + 100 && k >= 40; t += 7) {
            int64_t error = heard_clock_frame(clock, t * 1000000) - (t - 1000);
            least = std::min(least, error);
            most = std::max(most, error);
        }
    }
    EXPECT_GE(least, -25) << "frames behind what is heard";
    EXPECT_LE(most, 0) << "frames ahead of what is heard";
    EXPECT_LE(most - least, 12) << "spread of the error, in frames; " << least << " to " << most;
}
