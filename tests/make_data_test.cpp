// The data generator: the five files it makes can be read by the show, it makes the same files
// on every run and never touches a file that is already there; its music keeps one beat that
// meets every scene change, carries no offset, is wide yet sound in mono, loud enough and free of
// ticks; its pictures shade smoothly on the 16-bit screen and the rings card is in the rings' colours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "effects/rings.h"
#include "show_state.h"
#include "sound/sound.h"
#include "support/files.h"
#include "support/process.h"
#include "support/screen_pixels.h"

static const char *const names[] = {"nuv000.nuv", "nuv001.nuv", "nuv002.nuv", "nuv003.nuv", "nuv004.nuv"};
// The show's scene changes, in s, and the music's end.
static const double scene_changes[] = {6.803, 20.503, 54.866, 61.739, 89.207};
constexpr int rate = 44100;

class make_data : public ::testing::Test {
protected:
    static temp_dir *made;
    static std::vector<int16_t> music;  // the made music as the show decodes it, stereo
    // The same as left and right, and as mid (L + R) / 2 and side (L - R) / 2; full scale 1.
    static std::vector<double> left, right, mid, side;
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
        for (size_t i = 0; i + 1 < music.size(); i += 2) {
            double l = music[i] / 32768.0, r = music[i + 1] / 32768.0;
            left.push_back(l), right.push_back(r), mid.push_back((l + r) / 2), side.push_back((l - r) / 2);
        }
    }
    static void TearDownTestSuite() { delete made; }
    static size_t frames() { return music.size() / 2; }
};
temp_dir *make_data::made;
std::vector<int16_t> make_data::music;
std::vector<double> make_data::left, make_data::right, make_data::mid, make_data::side;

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
    // A hit on every scene change: the drums start and stop on them, and a crash opens the break.
    for (double change : scene_changes) {
        auto nearest = std::min_element(found.begin(), found.end(),
                                        [&](double a, double b) { return fabs(a - change) < fabs(b - change); });
        ASSERT_NE(nearest, found.end());
        EXPECT_LT(fabs(*nearest - change), tolerance) << "hit nearest to " << change << " s at " << *nearest;
    }
    // The break, without drums, lasts whole bars of the beat around it.
    double bar = 2 * (shortest + longest), gap = scene_changes[3] - scene_changes[2];
    EXPECT_LT(fabs(gap / bar - std::round(gap / bar)), 0.0125) << gap / bar << " bars";
}

// The music's sections as the scene changes cut it, in s; the intro from the end of the fade-in.
struct section {
    const char *name;
    double from, to;
};
static const section sections[] = {{"intro", 1.5, 6.803},    {"groove", 6.803, 20.503}, {"theme", 20.503, 54.866},
                                   {"break", 54.866, 61.739}, {"climax", 61.739, 89.207}, {"outro", 89.207, 96}};

// Second-order filters (RBJ's cookbook), run over a whole signal.
struct biquad {
    double b0, b1, b2, a1, a2;
};
static biquad low_pass(double hz)
{
    double w = 2 * M_PI * hz / rate, alpha = sin(w) / (2 * M_SQRT1_2), a0 = 1 + alpha;
    return {(1 - cos(w)) / 2 / a0, (1 - cos(w)) / a0, (1 - cos(w)) / 2 / a0, -2 * cos(w) / a0, (1 - alpha) / a0};
}
static biquad high_pass(double hz)
{
    double w = 2 * M_PI * hz / rate, alpha = sin(w) / (2 * M_SQRT1_2), a0 = 1 + alpha;
    return {(1 + cos(w)) / 2 / a0, -(1 + cos(w)) / a0, (1 + cos(w)) / 2 / a0, -2 * cos(w) / a0, (1 - alpha) / a0};
}
static std::vector<double> filtered(std::vector<double> x, const std::vector<biquad> &chain)
{
    for (const biquad &f : chain) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double &v : x) {
            double y = f.b0 * v + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
    return x;
}

static const section &section_named(const std::string &name)
{
    return *std::find_if(std::begin(sections), std::end(sections), [&](const section &s) { return s.name == name; });
}

static double power(const std::vector<double> &x, double from, double to)
{
    size_t a = (size_t)(from * rate), b = std::min(x.size(), (size_t)(to * rate));
    double sum = 0;
    for (size_t i = a; i < b; i++)
        sum += x[i] * x[i];
    return sum / (double)(b - a);
}

static double decibels(double power_ratio) { return 10 * log10(power_ratio); }

// SDL's conversion to the 5-6-5 screen, as the show draws a picture.
static SDL_Surface *on_screen(SDL_Surface *picture)
{
    SDL_Surface *screen = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 16, 0xf800, 0x07e0, 0x001f, 0);
    SDL_BlitSurface(picture, nullptr, screen, nullptr);
    return screen;
}

// Banding makes whole bands of rows alike on the screen; dithered shading gives the rows down
// the left edge, averaged over 16 pixels, levels of their own. The rings card is not shaded: it
// shows the rings' own flat colours (below).
TEST_F(make_data, pictures_shade_without_bands_on_the_16_bit_screen)
{
    for (int i : {1, 2, 4}) {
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

// Integrated loudness after ITU-R BS.1770 (K-weighting, 400 ms blocks, both gates), in LUFS.
static double integrated_loudness(const std::vector<double> &left, const std::vector<double> &right)
{
    // K-weighting at 44.1 kHz: a high shelf of +4 dB above 1.7 kHz, then a high-pass at 38 Hz.
    double k = tan(M_PI * 1681.974450955533 / rate), q = 0.7071752369554196, vh = pow(10, 3.999843853973347 / 20);
    double vb = pow(vh, 0.4996667741545416), a0 = 1 + k / q + k * k;
    biquad shelf = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                    2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    k = tan(M_PI * 38.13547087602444 / rate), q = 0.5003270373238773, a0 = 1 + k / q + k * k;
    biquad rumble = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    std::vector<double> channel[2] = {filtered(left, {shelf, rumble}), filtered(right, {shelf, rumble})};
    std::vector<double> blocks;  // mean square of both channels, summed
    const size_t block = rate * 4 / 10, hop = block / 4;
    for (size_t at = 0; at + block <= channel[0].size(); at += hop) {
        double sum = 0;
        for (const std::vector<double> &c : channel)
            for (size_t i = at; i < at + block; i++)
                sum += c[i] * c[i];
        blocks.push_back(sum / (double)block);
    }
    auto loudness = [](double z) { return -0.691 + 10 * log10(z); };
    auto gated_mean = [&](double gate) {
        double sum = 0, n = 0;
        for (double z : blocks)
            if (loudness(z) > gate)
                sum += z, n++;
        return n ? sum / n : 0;
    };
    return loudness(gated_mean(loudness(gated_mean(-70)) - 10));
}

// The highest peak between samples, in dB of full scale: four times oversampled by a windowed
// sinc around every sample within 6 dB of the highest sample, where the true peak must lie.
static double true_peak(const std::vector<int16_t> &stereo)
{
    constexpr int taps = 32, over = 4;
    double kernel[over][2 * taps];  // for each point between samples, the weights of its neighbours
    for (int phase = 1; phase < over; phase++)
        for (int t = -taps + 1; t <= taps; t++) {
            double x = t - (double)phase / over;
            kernel[phase][t + taps - 1] = sin(M_PI * x) / (M_PI * x) * (0.5 + 0.5 * cos(M_PI * x / taps));
        }
    double highest = 0;
    for (int16_t s : stereo)
        highest = std::max(highest, fabs(s / 32768.0));
    double peak = highest;
    for (size_t i = 2 * taps; i + 2 * taps < stereo.size(); i++) {
        if (fabs(stereo[i] / 32768.0) < highest / 2)
            continue;
        for (int phase = 1; phase < over; phase++) {
            double value = 0;
            for (int t = -taps + 1; t <= taps; t++)
                value += stereo[i + 2 * t] / 32768.0 * kernel[phase][t + taps - 1];
            peak = std::max(peak, fabs(value));
        }
    }
    return 20 * log10(peak);
}

struct width_case {
    const char *section;
    double least_side_db;  // side's power against mid's; -inf where the section may be narrow
};

// Mid and side per section: the main sections spread wide (side within 10 dB of mid) while
// everything holds up in mono (the fold-down loses under 3 dB against the two sides, no
// cancelling), left and right are balanced, and the bass below 120 Hz stays in the centre.
TEST_F(make_data, music_is_wide_balanced_and_holds_up_in_mono)
{
    const width_case cases[] = {{"intro", -INFINITY}, {"groove", -10}, {"theme", -10}, {"break", -INFINITY},
                                {"climax", -10},      {"outro", -INFINITY}};
    std::vector<double> low_mid = filtered(mid, {low_pass(120), low_pass(120)});
    std::vector<double> low_side = filtered(side, {low_pass(120), low_pass(120)});
    for (const width_case &c : cases) {
        const section &s = section_named(c.section);
        double m = power(mid, s.from, s.to), l = power(left, s.from, s.to), r = power(right, s.from, s.to);
        double width = decibels(power(side, s.from, s.to) / m), mono = decibels(m / ((l + r) / 2));
        double low_width = decibels(power(low_side, s.from, s.to) / power(low_mid, s.from, s.to));
        printf("%-6s side %+5.1f dB of mid, mono fold-down %+4.1f dB, left/right %+4.1f dB, below 120 Hz side %+5.1f dB\n",
               s.name, width, mono, decibels(l / r), low_width);
        EXPECT_GE(width, c.least_side_db) << s.name << " is narrow";
        EXPECT_GT(mono, -3) << s.name << " cancels in mono";
        EXPECT_LT(fabs(decibels(l / r)), 1) << s.name << " leans to one side";
        if (c.least_side_db > -INFINITY) {
            EXPECT_LT(low_width, -20) << s.name << ": the bass is not in the centre";
        }
    }
}

// Where the band plays, the 2-5 kHz band that small speakers carry holds a fair share of it
// (the mix had -37 to -26 dB there); the loudness suits video sites and nothing reaches full
// scale, between samples either.
TEST_F(make_data, music_has_presence_and_loudness_for_small_speakers_and_video_sites)
{
    std::vector<double> presence = filtered(mid, {high_pass(2000), high_pass(2000), low_pass(5000), low_pass(5000)});
    for (const char *name : {"groove", "theme", "climax"}) {
        const section &s = section_named(name);
        double share = decibels(power(presence, s.from, s.to) / power(mid, s.from, s.to));
        printf("%-6s 2-5 kHz %+5.1f dB of the whole\n", name, share);
        EXPECT_GT(share, -23) << name;
    }
    double loudness = integrated_loudness(left, right), peak = true_peak(music);
    printf("loudness %.1f LUFS, true peak %.2f dBTP\n", loudness, peak);
    EXPECT_NEAR(loudness, -14, 1);
    EXPECT_LT(peak, -1.5);
}

// A step in the waveform clicks across the whole band; where only the tonal instruments play
// (the intro's bells and pads, the outro's last bells), nothing rises far above 8 kHz. Steps at
// the bells' onsets reached 2 % of full scale there.
TEST_F(make_data, notes_start_and_end_without_a_tick)
{
    const struct {
        const char *what;
        double from, to;
    } stretches[] = {{"intro", 1.5, 6.79}, {"outro's last bells", 92.5, 96}};
    for (int c = 0; c < 2; c++) {
        std::vector<double> channel = filtered(c ? right : left, {high_pass(8000), high_pass(8000)});
        for (const auto &s : stretches) {
            double highest = 0, at = 0;
            for (size_t i = (size_t)(s.from * rate); i < (size_t)(s.to * rate); i++)
                if (fabs(channel[i]) > highest)
                    highest = fabs(channel[i]), at = (double)i / rate;
            printf("%s, channel %d: above 8 kHz at most %.2f %% of full scale, at %.3f s\n", s.what, c, highest * 100, at);
            EXPECT_LT(highest, 0.006) << s.what << ", channel " << c << ", at " << at << " s";
        }
    }
}

// The rings card prepares the eye for the rings: most of it is in colours that the effect's
// frames show on the screen, and it shows most of those colours. Frames with the windows
// together and apart give the effect's colours.
TEST_F(make_data, rings_card_is_in_the_colours_the_rings_show)
{
    const double frames[][6] = {{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {0, 0, 1, 1, 0.5, 0.2}, {0.9, 0.3, 0.2, 0.8, 0.6, 0.5}};
    std::vector<uint8_t> map(ring_map_bytes);
    build_ring_map(map.data());
    SDL_Surface *frame = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width, screen_height, screen_bits, 0xf800, 0x07e0, 0x001f, 0);
    ASSERT_NE(frame, nullptr);
    std::map<uint16_t, long> ring_colours;
    for (const double *at : frames) {
        compose_rings(frame, at[0], at[1], at[2], at[3], at[4], at[5], map.data());
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < 800; x++)
                ring_colours[pixel_at(frame, x, y)]++;
    }
    SDL_FreeSurface(frame);
    SDL_Surface *card = SDL_LoadBMP(made->file("data/nuv003.nuv").c_str());
    ASSERT_NE(card, nullptr);
    SDL_Surface *screen = on_screen(card);
    std::set<uint16_t> shown;
    long in_ring_colours = 0;
    for (int y = 0; y < screen->h; y++)
        for (int x = 0; x < screen->w; x++) {
            uint16_t v = pixel_at(screen, x, y);
            if (ring_colours.count(v)) {
                in_ring_colours++;
                shown.insert(v);
            }
        }
    // The colours that make up nine tenths of the frames, most used first.
    std::vector<std::pair<long, uint16_t>> ranked;
    for (const auto &[v, n] : ring_colours)
        ranked.push_back({-n, v});
    std::sort(ranked.begin(), ranked.end());
    long total = 3 * 600 * 800, covered = 0;
    size_t main = 0, main_shown = 0;
    for (; main < ranked.size() && covered < total * 9 / 10; main++) {
        covered -= ranked[main].first;
        main_shown += shown.count(ranked[main].second);
    }
    double share = (double)in_ring_colours / (screen->w * screen->h);
    printf("%.0f %% of the card in the rings' colours; it shows %zu of the %zu colours that make up 90 %% of their frames\n",
           share * 100, main_shown, main);
    EXPECT_GT(share, 0.6);
    EXPECT_GE(main_shown * 4, main * 3);
    SDL_FreeSurface(screen);
    SDL_FreeSurface(card);
}
