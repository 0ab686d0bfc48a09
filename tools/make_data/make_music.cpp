// The show's music: about 100 s in A minor at 120 beats a minute, in six sections that begin
// exactly where the show changes scene, so every scene change lands on a change in the music.
#include "make_music.h"

#include <sndfile.h>

#include <vector>

#include "synth.h"

constexpr double music_seconds = 100.0;
constexpr double beat = 0.5;  // s
constexpr double bar = 4 * beat;
// Section starts, in s: the show's scene changes.
constexpr double intro_at = 0, groove_at = 6.803, theme_at = 20.503, break_at = 54.866,
                 climax_at = 61.739, outro_at = 89.207;

struct chord {
    int bass;
    std::vector<int> pad;
};
static const chord am = {45, {57, 60, 64}}, f = {41, {53, 57, 60}}, c = {36, {55, 60, 64}},
                   g = {43, {55, 59, 62}}, em = {40, {52, 55, 59}};
static const chord verse[4] = {am, f, c, g};
static const chord lift[4] = {f, g, em, am};

struct melody_note {
    int step, length, note;  // in eighths of a two-bar phrase
};
static const std::vector<melody_note> phrase_a = {
    {0, 2, 76}, {2, 1, 74}, {3, 1, 72}, {4, 2, 69}, {6, 2, 72}, {8, 3, 77}, {11, 1, 76}, {12, 2, 74}, {14, 2, 72}};
static const std::vector<melody_note> phrase_b = {
    {0, 2, 79}, {2, 2, 76}, {4, 1, 74}, {5, 1, 72}, {6, 2, 74}, {8, 4, 71}, {12, 2, 74}, {14, 2, 79}};
static const std::vector<melody_note> phrase_c = {
    {0, 3, 81}, {3, 1, 79}, {4, 2, 77}, {6, 2, 76}, {8, 2, 79}, {10, 2, 76}, {12, 4, 74}};
static const std::vector<melody_note> phrase_d = {
    {0, 2, 76}, {2, 2, 79}, {4, 2, 83}, {6, 2, 84}, {8, 6, 81}, {14, 2, 76}};

static const chord &chord_at(const chord *progression, double from, double time)
{
    return progression[(int)((time - from) / bar + 1e-9) % 4];
}

static void play_phrase(track &lead, double at, const std::vector<melody_note> &phrase, int transpose, double gain)
{
    for (const melody_note &n : phrase)
        play_lead(lead, at + n.step * beat / 2, n.length * beat / 2 * 0.9, n.note + transpose, gain, 0.15);
}

static void play_pads(track &t, const chord *progression, double from, double to, double gain)
{
    for (double at = from; at < to - 1e-9; at += bar)
        play_pad(t, at, (at + bar < to ? bar : to - at) - 0.05, chord_at(progression, from, at).pad, gain);
}

static void play_beat(track &t, double from, double to, bool snare, int hats_per_beat)
{
    for (double at = from; at < to - 1e-9; at += beat) {
        play_kick(t, at, 0.9);
        int in_bar = (int)((at - from) / beat + 1e-9) % 4;
        if (snare && (in_bar == 1 || in_bar == 3))
            play_snare(t, at, 0.5);
        for (int h = 0; h < hats_per_beat; h++)
            if (hats_per_beat > 1 || h == 0)
                play_hat(t, at + (h + (hats_per_beat == 1 ? 0.5 : 0.0)) * beat / hats_per_beat,
                         (h % 2 ? 0.10 : 0.15), 0.03);
    }
}

static void play_bass_line(track &t, const chord *progression, double from, double to, double gain)
{
    int eighth = 0;
    for (double at = from; at < to - 1e-9; at += beat / 2, eighth++) {
        int root = chord_at(progression, from, at).bass;
        play_bass(t, at, beat / 2 * 0.8, eighth % 4 == 3 ? root + 12 : root, gain);
    }
}

static void play_arpeggio(track &t, const chord *progression, double from, double to, double step, double gain)
{
    static const int order[4] = {0, 1, 2, 1};
    int i = 0;
    for (double at = from; at < to - 1e-9; at += step, i++) {
        const std::vector<int> &notes = chord_at(progression, from, at).pad;
        play_pluck(t, at, notes[order[i % 4]] + 12, gain, i % 2 ? 0.5 : -0.5);
    }
}

static void compose(track &mix, track &lead)
{
    // Intro: pads swelling in, a few bells.
    play_pads(mix, verse, intro_at, groove_at, 0.20);
    play_arpeggio(mix, verse, intro_at + 3.4, groove_at, beat, 0.08);
    // Groove: the beat and the bass come in.
    play_crash(mix, groove_at, 0.3);
    play_beat(mix, groove_at, theme_at, false, 1);
    play_bass_line(mix, verse, groove_at, theme_at, 0.35);
    play_pads(mix, verse, groove_at, theme_at, 0.16);
    play_arpeggio(mix, verse, groove_at, theme_at, beat / 2, 0.09);
    // Theme: the full band and the melody.
    play_crash(mix, theme_at, 0.35);
    play_beat(mix, theme_at, break_at, true, 2);
    play_bass_line(mix, verse, theme_at, break_at, 0.35);
    play_pads(mix, verse, theme_at, break_at, 0.13);
    for (int p = 0; theme_at + (p + 2) * 2 * bar <= break_at + 1e-9; p++)
        play_phrase(lead, theme_at + (p + 1) * 2 * bar, p % 2 ? phrase_b : phrase_a, 0, 0.22);
    // Break: no drums, a long held melody and a rise into the climax.
    play_pads(mix, verse, break_at, climax_at, 0.22);
    play_phrase(lead, break_at + 0.5, {{0, 6, 76}, {6, 4, 74}, {10, 6, 72}}, 0, 0.2);
    play_riser(mix, climax_at - 3.5, 3.5, 0.25);
    // Climax: a new progression, sixteenth hats, the melody an octave up.
    play_crash(mix, climax_at, 0.4);
    play_beat(mix, climax_at, outro_at, true, 4);
    play_bass_line(mix, lift, climax_at, outro_at, 0.38);
    play_pads(mix, lift, climax_at, outro_at, 0.13);
    play_arpeggio(mix, lift, climax_at, outro_at, beat / 4, 0.07);
    for (int p = 0; climax_at + (p + 1) * 2 * bar <= outro_at + 1e-9; p++)
        play_phrase(lead, climax_at + p * 2 * bar, p % 2 ? phrase_d : phrase_c, 0, 0.2);
    // Outro: one last hit, then the home chord fading with slowing bells.
    play_crash(mix, outro_at, 0.4);
    play_kick(mix, outro_at, 0.9);
    play_pad(mix, outro_at, music_seconds - outro_at - 1.5, am.pad, 0.24);
    play_bass(mix, outro_at, 4.0, am.bass, 0.3);
    double at = outro_at + 0.5, gap = 0.25;
    for (int i = 0; at < music_seconds - 2; i++, at += gap, gap *= 1.12)
        play_pluck(mix, at, am.pad[i % 3] + 12 + (i % 2) * 12, 0.09, i % 2 ? 0.6 : -0.6);
}

bool make_music(const std::string &path)
{
    track mix(music_seconds), lead(music_seconds);
    compose(mix, lead);
    add_echo(lead, 3 * beat / 4, 0.45, 0.8);
    for (size_t i = 0; i < mix.frames(); i++) {
        mix.left[i] += lead.left[i];
        mix.right[i] += lead.right[i];
    }
    std::vector<float> out = master(mix, 1.5, 4.0);

    SF_INFO info = {};
    info.samplerate = synth_rate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    double quality = 0.3;  // 0 best .. 1 smallest
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
    sf_count_t frames = (sf_count_t)mix.frames();
    // Floats: the MP3 encoder takes 16-bit samples at the wrong scale.
    bool ok = sf_writef_float(file, out.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}
