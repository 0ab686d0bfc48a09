// A small synthesizer: a stereo float buffer at 44100 Hz and the instruments that play into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int synth_rate = 44100;  // Hz

struct track {
    std::vector<float> left, right;
    explicit track(double seconds)
        : left((size_t)(seconds * synth_rate)), right((size_t)(seconds * synth_rate)) {}
    size_t frames() const { return left.size(); }
};

double note_hz(int midi_note);

// Times and durations in seconds; gains are linear; pan from -1 (left) to 1 (right).
void play_kick(track &t, double at, double gain);
void play_snare(track &t, double at, double gain);
void play_hat(track &t, double at, double gain, double length, double pan);
void play_crash(track &t, double at, double gain);
// A cymbal played backwards: noise swelling over `length` up to `end`, where it stops.
void play_swell(track &t, double end, double length, double gain);
void play_riser(track &t, double at, double length, double gain);
void play_bass(track &t, double at, double length, int note, double gain);
void play_lead(track &t, double at, double length, int note, double gain, double pan);
void play_pluck(track &t, double at, int note, double gain, double pan);
void play_pad(track &t, double at, double length, const std::vector<int> &notes, double gain);

// Feedback echo on a whole track, delay in seconds.
void add_echo(track &t, double delay, double feedback, double wet);
// High-passes, limits and fades the mix into interleaved stereo for writing.
std::vector<float> master(const track &music, double fade_in, double fade_out);
