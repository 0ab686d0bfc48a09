// Music stream: opens, plays, times, stops and closes the music through the sound layer.
// No result is looked at: without a stream every call does nothing and the position is 0.
#include "media/music.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "media/data_root.h"
#include "sound/sound.h"

sound_stream *music_stream;

constexpr int music_mix_rate = 44100;  // Hz
constexpr int music_channels = 32;     // software channels asked of the sound system
constexpr int music_channel = 0;

void open_music(void)
{
    sound_init(music_mix_rate, music_channels, 0);
    music_stream = sound_stream_open(data_path("nuv000.nuv").c_str(), SOUND_MPEG_ACCURATE, 0);
}

void play_music(void) { sound_stream_play(music_channel, music_stream); }

// The timeline reads the position once a pass and shows the scene it chooses in the next pass
// (or, for a cleared screen, in this one), whose present ends at a refresh of the display when
// presents wait for it: cut on the music heard as that frame is seen, not as the position is
// read. The page's clock and an offline capture's have no such wait.
#ifndef __EMSCRIPTEN__
static int64_t last_read_ns = -1;
static int64_t frame_ns = 16666667;  // a 60 Hz display's refresh until the show's own are timed
static int64_t present_ns = 16666667;  // a present, as long as the refresh or a slow display takes
static bool last_pass_waited;
static int presents_per_pass = 1;
static int32_t last_led_position;

static int64_t monotonic_ns(void)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

static bool presents_wait(void)
{
    const char *sync = getenv("SDL12COMPAT_SYNC_TO_VBLANK");
    return !sync || strcmp(sync, "0") != 0;
}

// A pass that presents waits 4 ms or more (up to 240 Hz); one that does not takes microseconds,
// unless the scheduler held the thread up. Passes over 100 ms were held up and tell nothing.
static bool pass_waited(int64_t pass_ns) { return pass_ns >= 4000000 && pass_ns <= 100000000; }

void set_presents_per_pass(int presents) { presents_per_pass = std::max(presents, 1); }

// A present is timed as the pass over its presents. The refresh, for the passes that do not
// present, is learnt from presents under one and a half of it only: a slow display's presents
// (a compositor drawing in software) take two frames or more, and its refresh still comes
// every frame.
int64_t present_lead_after_pass(int64_t pass_ns, int presents)
{
    bool waited = pass_waited(pass_ns), presenting = waited && last_pass_waited;
    last_pass_waited = waited;
    if (!presenting)  // a long pass between short ones was held up, not by a present
        return frame_ns / 2;
    int64_t one_present_ns = pass_ns / std::max(presents, 1);
    if (one_present_ns < frame_ns + frame_ns / 2)
        frame_ns += (one_present_ns - frame_ns) / 8;
    present_ns += (one_present_ns - present_ns) / 8;
    return present_ns + pass_ns / 2;
}

static int64_t present_lead_ns(void)
{
    int64_t now = monotonic_ns(), pass = last_read_ns < 0 ? 0 : now - last_read_ns;
    last_read_ns = now;
    return present_lead_after_pass(pass, presents_per_pass);
}

// On the device clock only. Never back, though the lead shrinks when the passes stop presenting.
static int32_t position_seen(int32_t heard)
{
    if (!music_stream || heard <= 0 || sound_active_clock() != SOUND_CLOCK_DEVICE || !presents_wait())
        return heard;
    int32_t led = heard + (int32_t)(present_lead_ns() / 1000000);
    last_led_position = std::max(last_led_position, led);
    return last_led_position;
}
#else
static int32_t position_seen(int32_t heard) { return heard; }
void set_presents_per_pass(int) {}
#endif

int32_t music_position(void) { return position_seen(sound_stream_time(music_stream)); }

void stop_music(void)
{
    sound_stream_stop(music_stream);
    sound_stream_close(music_stream);
}
