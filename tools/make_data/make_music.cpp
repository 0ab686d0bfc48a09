// The show's music: 100 s in A minor near 140 beats a minute, in six sections that begin
// exactly where the show changes scene, each on a downbeat of one beat grid for the whole piece.
#include "make_music.h"

#include <sndfile.h>

#include <cmath>
#include <vector>

#include "driver/scene_cuts.h"
#include "synth.h"

constexpr double music_seconds = 100.0;
constexpr int beats_a_bar = 4;
// Section starts, in beats: 4 bars of intro, then 8, 20, 4 and 16 bars up to the outro.
constexpr double intro_at = 0, groove_at = 16, theme_at = 48, break_at = 128, climax_at = 144, outro_at = 208;

// The tempo map: each section's first beat pinned to its scene change (ms). Between two pins the
// beats are evenly spaced, so the tempo moves by under 0.4% from one section to the next.
struct pin {
    double beat, ms;
};
static const pin pins[] = {{groove_at, first_picture_after}, {theme_at, sine_trail_after}, {break_at, second_picture_after},
                           {climax_at, rings_after}, {outro_at, end_picture_after}};
constexpr int pin_count = sizeof pins / sizeof pins[0];

static double pin_frame(const pin &p) { return round(p.ms * synth_rate / 1000); }

// Seconds at a beat, on a whole sample. Before the first pin and past the last the tempo of the
// section next to them goes on (the intro's first beat falls just before the file's start).
static double at(double beat)
{
    int k = 0;
    while (k + 2 < pin_count && beat >= pins[k + 1].beat)
        k++;
    const pin &from = pins[k], &to = pins[k + 1];
    double frames_a_beat = (pin_frame(to) - pin_frame(from)) / (to.beat - from.beat);
    return round(pin_frame(from) + (beat - from.beat) * frames_a_beat) / synth_rate;
}

// Seconds from one beat to another.
static double span(double from, double to) { return at(to) - at(from); }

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

static const chord &chord_at(const chord *progression, double from, double beat)
{
    return progression[(int)((beat - from) / beats_a_bar + 1e-9) % 4];
}

// A phrase's steps and lengths are eighths, half a beat each.
static void play_phrase(track &lead, double from, const std::vector<melody_note> &phrase, double gain)
{
    for (const melody_note &n : phrase) {
        double beat = from + n.step / 2.0;
        play_lead(lead, at(beat), span(beat, beat + n.length / 2.0) * 0.9, n.note, gain, 0);
    }
}

static void play_pads(track &t, const chord *progression, double from, double to, double gain)
{
    for (double beat = from; beat < to; beat += beats_a_bar) {
        double end = fmin(beat + beats_a_bar, to);
        play_pad(t, at(beat), span(beat, end) - 0.05, chord_at(progression, from, beat).pad, gain);
    }
}

static void play_beat(track &t, double from, double to, bool snare, int hats_per_beat)
{
    for (double beat = from; beat < to; beat++) {
        play_kick(t, at(beat), 0.6);
        int in_bar = (int)(beat - from) % beats_a_bar;
        if (snare && (in_bar == 1 || in_bar == 3))
            play_snare(t, at(beat), 0.5);
        // One hat on the off-beat, or two or four evenly through the beat, from side to side.
        double first = hats_per_beat == 1 ? 0.5 : 0.0;
        for (int h = 0; h < hats_per_beat; h++)
            play_hat(t, at(beat + (h + first) / hats_per_beat), (h % 2 ? 0.08 : 0.12), 0.03, h % 2 ? 0.45 : -0.45);
    }
}

static void play_bass_line(track &t, const chord *progression, double from, double to, double gain)
{
    int eighth = 0;
    for (double beat = from; beat < to; beat += 0.5, eighth++) {
        int root = chord_at(progression, from, beat).bass;
        play_bass(t, at(beat), span(beat, beat + 0.5) * 0.8, eighth % 4 == 3 ? root + 12 : root, gain);
    }
}

// Steps in beats.
static void play_arpeggio(track &t, const chord *progression, double from, double to, double step, double gain)
{
    static const int order[4] = {0, 1, 2, 1};
    int i = 0;
    for (double beat = from; beat < to; beat += step, i++) {
        const std::vector<int> &notes = chord_at(progression, from, beat).pad;
        play_pluck(t, at(beat), notes[order[i % 4]] + 12, gain, i % 2 ? 0.7 : -0.7);
    }
}

// `bells` holds the arpeggios, echoed from side to side later.
static void compose(track &mix, track &lead, track &bells)
{
    const int phrase_beats = 2 * beats_a_bar;
    // Intro: pads swelling in, bells from the third bar.
    play_pads(mix, verse, intro_at, groove_at, 0.20);
    play_arpeggio(bells, verse, intro_at + 2 * beats_a_bar, groove_at, 1, 0.08);
    // Groove: the beat and the bass come in.
    play_crash(mix, at(groove_at), 0.3);
    play_beat(mix, groove_at, theme_at, false, 1);
    play_bass_line(mix, verse, groove_at, theme_at, 0.26);
    play_pads(mix, verse, groove_at, theme_at, 0.36);
    play_arpeggio(bells, verse, groove_at, theme_at, 0.5, 0.09);
    // Theme: the full band, softer bells, and the melody from its second phrase to its end.
    play_crash(mix, at(theme_at), 0.35);
    play_beat(mix, theme_at, break_at, true, 2);
    play_bass_line(mix, verse, theme_at, break_at, 0.26);
    play_pads(mix, verse, theme_at, break_at, 0.32);
    play_arpeggio(bells, verse, theme_at, break_at, 0.5, 0.06);
    for (int p = 0; theme_at + (p + 2) * phrase_beats <= break_at; p++)
        play_phrase(lead, theme_at + (p + 1) * phrase_beats, p % 2 ? phrase_b : phrase_a, 0.17);
    // Break: a cymbal swelling backwards over the theme's last bar into a crash on its first
    // beat, then no drums, a long held melody and a rise over the last two bars into the climax.
    play_swell(mix, at(break_at), span(break_at - beats_a_bar, break_at), 0.25);
    play_crash(mix, at(break_at), 0.35);
    play_kick(mix, at(break_at), 0.6);
    play_pads(mix, verse, break_at, climax_at, 0.22);
    play_phrase(lead, break_at + 1, {{0, 8, 76}, {8, 6, 74}, {14, 10, 72}}, 0.2);
    play_riser(mix, at(climax_at - 2 * beats_a_bar), span(climax_at - 2 * beats_a_bar, climax_at), 0.25);
    // Climax: a new progression, sixteenth hats, the melody an octave up.
    play_crash(mix, at(climax_at), 0.4);
    play_beat(mix, climax_at, outro_at, true, 4);
    play_bass_line(mix, lift, climax_at, outro_at, 0.28);
    play_pads(mix, lift, climax_at, outro_at, 0.32);
    play_arpeggio(bells, lift, climax_at, outro_at, 0.25, 0.07);
    for (int p = 0; climax_at + (p + 1) * phrase_beats <= outro_at; p++)
        play_phrase(lead, climax_at + p * phrase_beats, p % 2 ? phrase_d : phrase_c, 0.16);
    // Outro: one last hit, then the home chord fading with bells that slow down to the end.
    play_crash(mix, at(outro_at), 0.4);
    play_kick(mix, at(outro_at), 0.6);
    play_pad(mix, at(outro_at), music_seconds - at(outro_at) - 1.5, am.pad, 0.24);
    play_bass(mix, at(outro_at), span(outro_at, outro_at + 2 * beats_a_bar), am.bass, 0.3);
    double bell = at(outro_at + 1), gap = span(outro_at, outro_at + 0.5);
    for (int i = 0; bell < music_seconds - 2; i++, bell += gap, gap *= 1.12)
        play_pluck(bells, bell, am.pad[i % 3] + 12 + (i % 2) * 12, 0.09, i % 2 ? 0.6 : -0.6);
}

bool make_music(const std::string &path)
{
    track mix(music_seconds), lead(music_seconds), bells(music_seconds);
    compose(mix, lead, bells);
    add_echo(lead, span(theme_at, theme_at + 0.75), 0.45, 0.8);
    add_echo(bells, span(theme_at, theme_at + 0.75), 0.4, 0.7);
    for (size_t i = 0; i < mix.frames(); i++) {
        mix.left[i] += lead.left[i] + bells.left[i];
        mix.right[i] += lead.right[i] + bells.right[i];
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
