// The frame loop's event handling, frame counter and shutdown, on a real dummy-driver screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "driver/display.h"
#include "driver/frame_loop.h"
#include "driver/show.h"
#include "media/music.h"
#include "support/files.h"
#include "support/sounds.h"
#include "support/waiting.h"

// Drives the frame loop with synthetic SDL events and checks what remains afterwards: the frame
// counter, the quit flag, the event queue and the audio status. Video is set up once for the
// suite, while the queue, frame_count and quit_requested are global and so are reset before each
// test. Tests queue all their events first and then run the loop or a single event pass, so the
// expected counts do not depend on timing.
class frame_loop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_video(); }
    void SetUp() override
    {
        SDL_Event drop;
        while (SDL_PollEvent(&drop)) {
        }
        frame_count = 0;
        quit_requested = false;
    }
};

static void push_key(Uint8 type, SDLKey key)
{
    SDL_Event e = {};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

static void push_type(Uint8 type)
{
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP)
        e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
}

// A poll with a non-null pointer removes the event it finds, so a false result also costs the
// queue one event.
static bool queue_is_empty(void)
{
    SDL_Event e;
    return SDL_PollEvent(&e) == 0;
}

TEST_F(frame_loop, display_is_800x600_at_16_bits_with_two_event_types_ignored)
{
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 800);
    EXPECT_EQ(screen->h, 600);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    EXPECT_EQ(SDL_EventState(SDL_ACTIVEEVENT, SDL_QUERY), SDL_IGNORE);
    EXPECT_EQ(SDL_EventState(SDL_MOUSEMOTION, SDL_QUERY), SDL_IGNORE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

TEST_F(frame_loop, escape_keydown_ends_the_show_after_that_pass)
{
    // Both events are queued before the loop starts, so a count of 1 with an empty queue shows
    // that the pass which sees Escape still finishes draining and is counted.
    push_key(SDL_KEYDOWN, SDLK_ESCAPE);
    push_key(SDL_KEYUP, SDLK_ESCAPE);
    run_frame_loop();
    EXPECT_EQ(frame_count, 1);
    EXPECT_TRUE(queue_is_empty());
}

TEST_F(frame_loop, other_keys_escape_release_and_mouse_buttons_are_dropped)
{
    push_key(SDL_KEYUP, SDLK_ESCAPE);
    push_key(SDL_KEYDOWN, SDLK_SPACE);
    push_key(SDL_KEYDOWN, SDLK_q);
    push_type(SDL_MOUSEBUTTONDOWN);
    push_type(SDL_MOUSEBUTTONUP);
    // Called directly because nothing here asks to quit, so run_frame_loop would not return.
    take_events();
    EXPECT_FALSE(quit_requested);
    EXPECT_TRUE(queue_is_empty());
}

TEST_F(frame_loop, pending_events_around_a_quit_are_all_taken_in_that_pass)
{
    push_key(SDL_KEYDOWN, SDLK_a);
    push_type(SDL_QUIT);
    push_key(SDL_KEYDOWN, SDLK_b);
    push_type(SDL_MOUSEBUTTONDOWN);
    // Starting from 41 shows that the loop adds to the existing count: one pass gives 42.
    frame_count = 41;
    run_frame_loop();
    EXPECT_EQ(frame_count, 42);
    EXPECT_TRUE(queue_is_empty());
}

TEST_F(frame_loop, frame_count_wraps_like_a_32_bit_counter)
{
    // One step past 2147483647 must give -2147483648. Signed overflow is undefined in C++, so a
    // plain increment could not be relied on for this.
    frame_count = INT32_MAX;
    count_frame();
    EXPECT_EQ(frame_count, INT32_MIN);
    count_frame();
    EXPECT_EQ(frame_count, INT32_MIN + 1);
    frame_count = -1;
    count_frame();
    EXPECT_EQ(frame_count, 0);
}

TEST_F(frame_loop, quit_in_the_first_pass_still_stops_and_closes_the_music)
{
    temp_dir show;
    ASSERT_EQ(mkdir(show.file("data").c_str(), 0755), 0);
    ASSERT_TRUE(write_sound(show.file("data/nuv000.nuv"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                            tone(44100, 2, 2, 440)));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(show.path.c_str()), 0);
    open_music();
    play_music();
    ASSERT_NE(music_stream, nullptr);
    // The output opens on the sound layer's own thread; the music plays on the silent clock until then.
    EXPECT_TRUE(wait_for([] { return SDL_GetAudioStatus() == SDL_AUDIO_PLAYING; }))
        << "awaited SDL's audio playing; last seen status " << SDL_GetAudioStatus();
    push_type(SDL_QUIT);
    play_show();
    EXPECT_EQ(frame_count, 1);
    EXPECT_NE(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING) << "the show's run left the music playing";
    ASSERT_EQ(chdir(here), 0);
}
