// The data generator: the five files it makes can be read by the show, it makes the same
// files on every run, and it never touches a file that is already there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "sound/sound.h"
#include "support.h"

static const char *const names[] = {"nuv000.nuv", "nuv001.nuv", "nuv002.nuv", "nuv003.nuv", "nuv004.nuv"};

TEST(make_data, makes_readable_pictures_and_music_the_same_on_every_run_and_keeps_existing_files)
{
    temp_dir first, second;
    ASSERT_EQ(run_program({MAKE_DATA_PATH, first.file("data")}, {}, first.path).status, 0);
    ASSERT_EQ(mkdir(second.file("data").c_str(), 0755), 0);
    write_bytes(second.file("data/nuv002.nuv"), "my own picture");
    ASSERT_EQ(run_program({MAKE_DATA_PATH, "data"}, {}, second.path).status, 0);

    EXPECT_EQ(read_bytes(second.file("data/nuv002.nuv")), "my own picture");
    for (const char *name : names) {
        std::string made = read_bytes(first.file("data/") + name);
        EXPECT_FALSE(made.empty()) << name;
        if (std::string(name) != "nuv002.nuv") {
            EXPECT_TRUE(made == read_bytes(second.file("data/") + name)) << name << " differs between runs";
        }
    }

    int depths[2] = {0, 0};  // pictures of 8 and of 24 bits
    for (int i = 1; i <= 4; i++) {
        SDL_Surface *picture = SDL_LoadBMP((first.file("data/") + names[i]).c_str());
        ASSERT_NE(picture, nullptr) << names[i];
        EXPECT_EQ(picture->w, 800);
        EXPECT_EQ(picture->h, 600);
        depths[picture->format->BitsPerPixel == 8 ? 0 : 1]++;
        EXPECT_TRUE(picture->format->BitsPerPixel == 8 || picture->format->BitsPerPixel == 24);
        SDL_FreeSurface(picture);
    }
    EXPECT_GE(depths[0], 1);
    EXPECT_GE(depths[1], 1);

    sound_stream *music = sound_stream_open(first.file("data/nuv000.nuv").c_str(), SOUND_MPEG_ACCURATE, 0);
    ASSERT_NE(music, nullptr);
    std::vector<int16_t> buffer(2 * 44100);
    int64_t frames = 0, got;
    double energy = 0;
    while ((got = sound_stream_read(music, buffer.data(), 44100)) > 0) {
        frames += got;
        for (int64_t i = 0; i < 2 * got; i++)
            energy += (double)buffer[i] * buffer[i];
    }
    EXPECT_GT(sound_stream_time(music), 90000);
    EXPECT_GT(frames, 90 * 44100);
    EXPECT_GT(sqrt(energy / (2.0 * (double)frames)), 1000.0);  // music, not silence
    sound_stream_close(music);
}
