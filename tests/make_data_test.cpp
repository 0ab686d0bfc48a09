// The data generator: the five files it makes can be read by the show, it makes the same files
// on every run and never touches a file that is already there; its music keeps one beat that
// meets every scene change and carries no offset; its pictures shade smoothly on the 16-bit screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "sound/sound.h"
#include "support.h"

static const char *const names[] = {"nuv000.nuv", "nuv001.nuv", "nuv002.nuv", "nuv003.nuv", "nuv004.nuv"};
// The show's scene changes, in s, and the music's end.
static const double scene_changes[] = {6.803, 20.503, 54.866, 61.739, 89.207};
constexpr int rate = 44100;

class make_data : public ::testing::Test {
protected:
    static temp_dir *made;
    static std::vector<int16_t> music;  // the made music as the show decodes it, stereo
    static void SetUpTestSuite()
    {
        made = new temp_dir();
        ASSERT_EQ(run_program({MAKE_DATA_PATH, made->file("data")}, {}, made->path).status, 0);
        sound_stream *stream = sound_stream_open(made->file("data/nuv000.nuv").c_str(), SOUND_MPEG_ACCURATE, 0);
        ASSERT_NE(stream, nullptr);
        std::vector<int16_t> buffer(2 * rate);
        int64_t got;
        while ((got = sound_stream_read(stream, buffer.data(), rate)) > 0)
            music.insert(music.end(), buffer.begin(), buffer.begin() + 2 * got);
        sound_stream_close(stream);
    }
    static void TearDownTestSuite() { delete made; }
    static size_t frames() { return music.size() / 2; }
};
temp_dir *make_data::made;
std::vector<int16_t> make_data::music;

TEST_F(make_data, makes_readable_pictures_and_music_the_same_on_every_run_and_keeps_existing_files)
{
    temp_dir second;
    ASSERT_EQ(mkdir(second.file("data").c_str(), 0755), 0);
    write_bytes(second.file("data/nuv002.nuv"), "my own picture");
    ASSERT_EQ(run_program({MAKE_DATA_PATH, "data"}, {}, second.path).status, 0);

    EXPECT_EQ(read_bytes(second.file("data/nuv002.nuv")), "my own picture");
    for (const char *name : names) {
        std::string file = read_bytes(made->file("data/") + name);
        EXPECT_FALSE(file.empty()) << name;
        if (std::string(name) != "nuv002.nuv") {
            EXPECT_TRUE(file == read_bytes(second.file("data/") + name)) << name << " differs between runs";
        }
    }

    int depths[2] = {0, 0};  // pictures of 8 and of 24 bits
    for (int i = 1; i <= 4; i++) {
        SDL_Surface *picture = SDL_LoadBMP((made->file("data/") + names[i]).c_str());
        ASSERT_NE(picture, nullptr) << names[i];
        EXPECT_EQ(picture->w, 800);
        EXPECT_EQ(picture->h, 600);
        depths[picture->format->BitsPerPixel == 8 ? 0 : 1]++;
        EXPECT_TRUE(picture->format->BitsPerPixel == 8 || picture->format->BitsPerPixel == 24);
        SDL_FreeSurface(picture);
    }
    EXPECT_GE(depths[0], 1);
    EXPECT_GE(depths[1], 1);

    double energy = 0;
    for (int16_t s : music)
        energy += (double)s * s;
    EXPECT_EQ(frames(), (size_t)100 * rate);
    EXPECT_GT(sqrt(energy / (double)music.size()), 1000.0);  // music, not silence
}

// Each stretch between scene changes, and the intro and outro around them, averages to zero.
TEST_F(make_data, music_has_no_offset_in_any_section)
{
    std::vector<double> bounds = {0};
    bounds.insert(bounds.end(), std::begin(scene_changes), std::end(scene_changes));
    bounds.push_back((double)frames() / rate);
    for (size_t s = 0; s + 1 < bounds.size(); s++) {
        size_t from = (size_t)(bounds[s] * rate), to = (size_t)(bounds[s + 1] * rate);
        for (int c = 0; c < 2; c++) {
            double sum = 0;
            for (size_t i = from; i < to; i++)
                sum += music[2 * i + c];
            double offset = sum / (double)(to - from) / 32768;
            EXPECT_LT(fabs(offset), 0.001) << "section from " << bounds[s] << " s, channel " << c << ": "
                                           << offset * 100 << "% of full scale";
        }
    }
}

// Hits, in s: a sudden rise of the highs that the whole band follows, three times as loud over
// the next 15 ms as over the 15 ms before, and among the music's loud moments.
static std::vector<double> hits(const std::vector<int16_t> &stereo)
{
    const size_t block = 32, look = 20;  // 0.73 ms blocks
    std::vector<double> highs, sum_of_energy = {0};
    double last = 0, high = 0, all = 0;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        double x = (stereo[i] + stereo[i + 1]) / 65536.0;
        high += (x - last) * (x - last);
        all += x * x;
        last = x;
        if ((i / 2 + 1) % block == 0) {
            highs.push_back(high);
            sum_of_energy.push_back(sum_of_energy.back() + all);
            high = all = 0;
        }
    }
    auto energy = [&](size_t from, size_t to) { return sum_of_energy[to] - sum_of_energy[from]; };
    double loudest = 0;
    for (size_t b = 0; b + look < highs.size(); b++)
        loudest = std::max(loudest, energy(b, b + look));
    std::vector<double> found;
    for (size_t b = look; b + look < highs.size(); b++) {
        double before = *std::max_element(highs.begin() + (long)b - 12, highs.begin() + (long)b);
        double after = energy(b, b + look);
        if (highs[b] > 4 * before && after > 3 * energy(b - look, b) && after > loudest / 4) {
            double at = (double)(b * block) / rate;
            if (found.empty() || at - found.back() > 0.1)
                found.push_back(at);
        }
    }
    return found;
}

struct beat_grid {
    double first, length;  // s: the grid's beat at the section's start, and one beat
    size_t used, hits;     // hits on the grid within 3 ms, of all in the section
};

// The section's hits fitted to an even beat, by least squares, once more without the hits that
// lie more than 3 ms off the first fit.
static beat_grid fit_beat(const std::vector<double> &all_hits, double from, double to)
{
    std::vector<double> t;
    for (double h : all_hits)
        if (h > from - 0.01 && h < to - 0.1)
            t.push_back(h);
    std::vector<double> gaps;
    for (size_t i = 1; i < t.size(); i++)
        if (t[i] - t[i - 1] > 0.3 && t[i] - t[i - 1] < 0.7)
            gaps.push_back(t[i] - t[i - 1]);
    if (gaps.size() < 8)
        return {0, 0, 0, t.size()};
    std::nth_element(gaps.begin(), gaps.begin() + (long)gaps.size() / 2, gaps.end());
    beat_grid grid = {from, gaps[gaps.size() / 2], 0, t.size()};
    for (int pass = 0; pass < 2; pass++) {
        double n = 0, sj = 0, st = 0, sjj = 0, sjt = 0;
        for (double h : t) {
            double j = std::round((h - from) / grid.length), off = h - (grid.first + j * grid.length);
            if (pass == 1 && fabs(off) > 0.003)
                continue;
            n++, sj += j, st += h, sjj += j * j, sjt += j * h;
        }
        grid.length = (n * sjt - sj * st) / (n * sjj - sj * sj);
        grid.first = (st - grid.length * sj) / n;
        grid.used = (size_t)n;
    }
    return grid;
}

// Bars of four beats: every scene change on a downbeat of the sections around it, one tempo
// through the piece, and the beat's hits on the grid.
TEST_F(make_data, every_scene_change_falls_on_a_downbeat_of_one_steady_beat)
{
    std::vector<double> found = hits(music);
    const double tolerance = 0.002;  // s
    double shortest = 1e9, longest = 0;
    for (size_t s = 0; s + 1 < std::size(scene_changes); s++) {
        double from = scene_changes[s], to = scene_changes[s + 1];
        beat_grid grid = fit_beat(found, from, to);
        if (grid.length == 0)
            continue;  // a section without a beat: the intro, the break
        shortest = std::min(shortest, grid.length);
        longest = std::max(longest, grid.length);
        double beats = std::round((to - grid.first) / grid.length);
        double at_start = grid.first - from, at_end = grid.first + beats * grid.length - to;
        printf("section %.3f-%.3f s: beat %.3f ms, start %+.2f ms, end %+.2f ms off the grid, %g beats, %zu of %zu hits on it\n",
               from, to, grid.length * 1000, at_start * 1000, at_end * 1000, beats, grid.used, grid.hits);
        EXPECT_LT(fabs(at_start), tolerance) << "section from " << from << " s";
        EXPECT_LT(fabs(at_end), tolerance) << "section from " << from << " s to " << to << " s";
        EXPECT_EQ(fmod(beats, 4), 0) << beats << " beats from " << from << " s to " << to << " s";
        EXPECT_GE(grid.used * 10, grid.hits * 9) << "hits off the beat from " << from << " s";
    }
    ASSERT_GT(longest, 0) << "no beat found";
    EXPECT_LT(longest / shortest, 1.005) << "beats of " << shortest * 1000 << " to " << longest * 1000 << " ms";
    // The drums start and stop on the scene changes: a hit on each of them, save the break's.
    for (double change : {scene_changes[0], scene_changes[1], scene_changes[3], scene_changes[4]}) {
        auto nearest = std::min_element(found.begin(), found.end(),
                                        [&](double a, double b) { return fabs(a - change) < fabs(b - change); });
        ASSERT_NE(nearest, found.end());
        EXPECT_LT(fabs(*nearest - change), tolerance) << "hit nearest to " << change << " s at " << *nearest;
    }
    // The break, without drums, lasts whole bars of the beat around it.
    double bar = 2 * (shortest + longest), gap = scene_changes[3] - scene_changes[2];
    EXPECT_LT(fabs(gap / bar - std::round(gap / bar)), 0.0125) << gap / bar << " bars";
}

// SDL's conversion to the 5-6-5 screen, as the show draws a picture.
static SDL_Surface *on_screen(SDL_Surface *picture)
{
    SDL_Surface *screen = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 16, 0xf800, 0x07e0, 0x001f, 0);
    SDL_BlitSurface(picture, nullptr, screen, nullptr);
    return screen;
}

// Banding makes whole bands of rows alike on the screen; dithered shading gives the rows down
// the left edge, averaged over 16 pixels, levels of their own.
TEST_F(make_data, pictures_shade_without_bands_on_the_16_bit_screen)
{
    for (int i = 1; i <= 4; i++) {
        SDL_Surface *picture = SDL_LoadBMP((made->file("data/") + names[i]).c_str());
        ASSERT_NE(picture, nullptr) << names[i];
        SDL_Surface *screen = on_screen(picture);
        std::set<long> row_levels;
        for (int y = 0; y < screen->h; y++) {
            long sum[3] = {0, 0, 0};
            for (int x = 0; x < 16; x++) {
                uint16_t v = pixel_at(screen, x, y);
                sum[0] += v >> 11, sum[1] += (v >> 5) & 63, sum[2] += v & 31;
            }
            row_levels.insert(sum[0] << 20 | sum[1] << 10 | sum[2]);
        }
        printf("%s: %zu levels down the left edge\n", names[i], row_levels.size());
        EXPECT_GT(row_levels.size() * 2, (size_t)screen->h) << names[i];
        SDL_FreeSurface(screen);
        SDL_FreeSurface(picture);
    }
}
