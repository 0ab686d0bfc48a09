// Synthesizer instruments: oscillators with envelopes, filtered noise for the drums, all
// rendered straight into a stereo buffer. Noise comes from a fixed-seed generator, so the
// same music comes out on every run.
#include "synth.h"

#include <cmath>
#include <map>

// The master's high-passes (Hz): one under the music's lowest note before the soft clipper, one
// far lower after it, low enough not to turn the clipped peaks' phase and raise them again.
constexpr double master_high_pass_hz = 20, master_dc_block_hz = 5;
// The presence lift that small speakers need: where the snare's crack and the lead's edge live.
constexpr double presence_hz = 3200, presence_db = 4;

static uint32_t noise_state = 0x2545F491u;

static float noise(void)
{
    noise_state ^= noise_state << 13;
    noise_state ^= noise_state >> 17;
    noise_state ^= noise_state << 5;
    return (float)((double)noise_state / 2147483648.0 - 1.0);
}

// The nearest sample: a note placed on a sample's time starts exactly on it.
static long start_frame(double at) { return lround(at * synth_rate); }

double note_hz(int midi_note) { return 440.0 * pow(2.0, (midi_note - 69) / 12.0); }

// Frames before the start or past the end of the track are dropped.
static void put(track &t, long frame, double value, double pan)
{
    if (frame < 0 || (size_t)frame >= t.frames())
        return;
    t.left[frame] += (float)(value * (1 - pan) * 0.5);
    t.right[frame] += (float)(value * (1 + pan) * 0.5);
}

// Tonal notes start and end with ramps this long (s): a step in the waveform is heard as a tick.
constexpr double note_ramp = 0.003;

// Swells into a hit die away over their last this long (s), leaving the hit's attack clear.
constexpr double hit_clearance = 0.012;

static double ramp_in(long i) { return fmin(1.0, i / (note_ramp * synth_rate)); }
// Frame i of `count`: 0 at the last frame.
static double ramp_out(long i, long count) { return fmin(1.0, (count - 1 - i) / (note_ramp * synth_rate)); }

// Attack, then hold, then a linear release to 0 over `release` seconds past the length.
static double envelope(double time, double attack, double length, double release)
{
    if (time < attack)
        return time / attack;
    if (time < length)
        return 1;
    return time < length + release ? 1 - (time - length) / release : 0;
}

// Band-limited enough for our range: a saw from its first harmonics, one table a count.
constexpr int saw_table_size = 4096;

static const std::vector<double> &saw_table(int harmonics)
{
    static std::map<int, std::vector<double>> tables;
    std::vector<double> &table = tables[harmonics];
    if (table.empty()) {
        table.resize(saw_table_size);
        for (int i = 0; i < saw_table_size; i++)
            for (int k = 1; k <= harmonics; k++)
                table[i] += sin(2 * M_PI * k * i / saw_table_size) / k * 0.55;
    }
    return table;
}

static double saw(double phase, int harmonics)
{
    double fraction = phase - floor(phase);
    return saw_table(harmonics)[(size_t)(fraction * saw_table_size) % saw_table_size];
}

void play_kick(track &t, double at, double gain)
{
    long start = start_frame(at);
    double phase = 0;
    long count = (long)(0.4 * synth_rate);
    for (long i = 0; i < count; i++) {
        double time = (double)i / synth_rate;
        double hz = 45 + 110 * exp(-time * 28);
        phase += hz / synth_rate;
        double click = i < 60 ? noise() * 0.3 * (1 - i / 60.0) : 0;  // the hit itself: no ramp in
        put(t, start + i, gain * (sin(2 * M_PI * phase) * exp(-time * 7) * ramp_out(i, count) + click), 0);
    }
}

// The body in the centre; the wires' rattle from one source of noise a side, filling the width.
void play_snare(track &t, double at, double gain)
{
    long start = start_frame(at);
    double last[2] = {0, 0};
    for (long i = 0; i < (long)(0.25 * synth_rate); i++) {
        double time = (double)i / synth_rate;
        put(t, start + i, gain * sin(2 * M_PI * 185 * time) * exp(-time * 30) * 0.5, 0);
        for (int side = 0; side < 2; side++) {
            double n = noise(), bright = n - last[side] * 0.6;
            last[side] = n;
            put(t, start + i, gain * bright * 0.45 * exp(-time * 16), side ? 0.5 : -0.5);
        }
    }
}

void play_hat(track &t, double at, double gain, double length, double pan)
{
    long start = start_frame(at);
    double last = 0;
    for (long i = 0; i < (long)(length * 4 * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double n = noise();
        double high = n - last;  // first difference: the highs only
        last = n;
        put(t, start + i, gain * 0.5 * high * exp(-time / length * 2.5), pan);
    }
}

// Cymbal noise, bright: the first difference of white noise, a little of the low kept.
static double cymbal_noise(double &last)
{
    double n = noise(), high = n - last * 0.3;
    last = n;
    return high;
}

// Two sources of noise, one to each side: wide, and nothing that cancels in mono. The stick's
// strike rings loud for the first few ms.
void play_crash(track &t, double at, double gain)
{
    long start = start_frame(at), count = (long)(2.5 * synth_rate);
    double last[2] = {0, 0};
    for (long i = 0; i < count; i++) {
        double time = (double)i / synth_rate;
        double level = (exp(-time * 1.8) + 1.5 * exp(-time * 80)) * ramp_out(i, count);
        for (int side = 0; side < 2; side++)
            put(t, start + i, gain * 0.3 * cymbal_noise(last[side]) * level, side ? 0.7 : -0.7);
    }
}

void play_swell(track &t, double end, double length, double gain)
{
    long stop = start_frame(end), count = (long)(length * synth_rate);
    double last[2] = {0, 0};
    for (long i = 0; i < count; i++) {
        double to_end = (double)(count - i) / synth_rate;
        double level = exp(-to_end * 3) * ramp_in(i) * fmin(1.0, to_end / hit_clearance);
        for (int side = 0; side < 2; side++)
            put(t, stop - count + i, gain * 0.3 * cymbal_noise(last[side]) * level, side ? 0.7 : -0.7);
    }
}

void play_riser(track &t, double at, double length, double gain)
{
    long start = start_frame(at);
    double low = 0;
    for (long i = 0; i < (long)(length * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double opening = 0.02 + 0.5 * (time / length) * (time / length);
        low += (noise() - low) * opening;  // a low-pass that opens as it rises
        put(t, start + i, gain * low * (time / length) * fmin(1.0, (length - time) / hit_clearance), sin(time * 6));
    }
}

void play_bass(track &t, double at, double length, int note, double gain)
{
    long start = start_frame(at);
    double hz = note_hz(note);
    double low = 0;
    for (long i = 0; i < (long)((length + 0.05) * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double phase = hz * time;
        double raw = saw(phase, 12) + 0.45 * sin(2 * M_PI * phase * 0.5);
        double cutoff = 0.04 + 0.25 * exp(-time * 9);
        low += (raw - low) * cutoff;
        put(t, start + i, gain * low * envelope(time, 0.004, length, 0.05), 0);
    }
}

constexpr double lead_spread = 0.4;  // each pulse's pan off the note's

void play_lead(track &t, double at, double length, int note, double gain, double pan)
{
    long start = start_frame(at);
    double hz = note_hz(note);
    // Two pulses a little apart in pitch and width, one each side of the pan.
    const double tuning[2] = {1, 1.003}, width[2] = {0.4, 0.5};
    double phase[2] = {0, 0}, low[2] = {0, 0};
    for (long i = 0; i < (long)((length + 0.2) * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double vibrato = 1 + 0.004 * sin(2 * M_PI * 5.5 * time) * (time > 0.15 ? 1 : time / 0.15);
        double env = envelope(time, 0.01, length, 0.2);
        for (int v = 0; v < 2; v++) {
            phase[v] += hz * tuning[v] * vibrato / synth_rate;
            low[v] += ((fmod(phase[v], 1.0) < width[v] ? 0.5 : -0.5) - low[v]) * 0.3;
            put(t, start + i, gain * low[v] * env, pan + (v ? lead_spread : -lead_spread));
        }
    }
}

void play_pluck(track &t, double at, int note, double gain, double pan)
{
    long start = start_frame(at), count = (long)(0.6 * synth_rate);
    double hz = note_hz(note);
    for (long i = 0; i < count; i++) {
        double time = (double)i / synth_rate;
        double phase = fmod(hz * time, 1.0);
        double triangle = 4 * fabs(phase - 0.5) - 1;
        double bell = sin(2 * M_PI * hz * 2 * time) * exp(-time * 14);
        double ramps = fmin(ramp_in(i), ramp_out(i, count));
        put(t, start + i, gain * (triangle + 0.4 * bell) * exp(-time * 7) * ramps, pan);
    }
}

void play_pad(track &t, double at, double length, const std::vector<int> &notes, double gain)
{
    long start = start_frame(at);
    // Two voices a side, each side tuned apart from the other: the sides drift against each
    // other and the chord spreads wide, while their sum in mono is the plain chord.
    constexpr int voices = 4;
    const double detune[voices] = {0.996, 1.003, 0.998, 1.005};
    const double spread[voices] = {-0.8, -0.4, 0.4, 0.8};
    std::vector<double> voice_hz[voices];
    for (int v = 0; v < voices; v++)
        for (int note : notes)
            voice_hz[v].push_back(note_hz(note) * detune[v]);
    for (long i = 0; i < (long)((length + 0.8) * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double env = envelope(time, 0.6, length, 0.8);
        for (int v = 0; v < voices; v++) {
            double value = 0;
            for (double hz : voice_hz[v])
                value += saw(hz * time, 10);
            put(t, start + i, gain * env * value / (double)notes.size() * 0.75, spread[v]);
        }
    }
}

void add_echo(track &t, double delay, double feedback, double wet)
{
    size_t d = (size_t)(delay * synth_rate);
    for (size_t i = d; i < t.frames(); i++) {
        // Ping-pong: each side is fed from the other.
        float l = t.left[i - d], r = t.right[i - d];
        t.left[i] += (float)(r * feedback * wet);
        t.right[i] += (float)(l * feedback * wet);
    }
}

// Second-order filters (RBJ's biquads), coefficients divided by a0.
struct biquad {
    double b0, b1, b2, a1, a2;
};

static void run_filter(std::vector<double> &channel, const biquad &f)
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double &x : channel) {
        double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        x = y;
    }
}

// Butterworth: takes out the offset that the drums' one-sided waveforms leave, below what
// anyone hears.
static biquad high_pass(double cutoff_hz)
{
    double w = 2 * M_PI * cutoff_hz / synth_rate, alpha = sin(w) / (2 * M_SQRT1_2), a0 = 1 + alpha;
    return {(1 + cos(w)) / 2 / a0, -(1 + cos(w)) / a0, (1 + cos(w)) / 2 / a0, -2 * cos(w) / a0, (1 - alpha) / a0};
}

// A bell-shaped lift of `db` around `hz`; at Q 0.9 about an octave and a half wide.
static biquad bell(double hz, double db, double q)
{
    double a = pow(10, db / 40), w = 2 * M_PI * hz / synth_rate, alpha = sin(w) / (2 * q), a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * cos(w) / a0, (1 - alpha * a) / a0, -2 * cos(w) / a0, (1 - alpha / a) / a0};
}

std::vector<float> master(const track &music, double fade_in, double fade_out)
{
    size_t n = music.frames();
    std::vector<double> side[2] = {{music.left.begin(), music.left.end()}, {music.right.begin(), music.right.end()}};
    double peak = 1e-6;
    for (std::vector<double> &channel : side) {
        run_filter(channel, high_pass(master_high_pass_hz));
        run_filter(channel, bell(presence_hz, presence_db, 0.9));
        for (double v : channel)
            peak = std::fmax(peak, std::fabs(v));
    }
    for (std::vector<double> &channel : side) {
        for (size_t i = 0; i < n; i++) {
            double time = (double)i / synth_rate, end = (double)n / synth_rate;
            double fade = std::fmin(1.0, std::fmin(time / fade_in, (end - time) / fade_out));
            channel[i] = tanh(1.3 * channel[i] / peak) * 0.85 * fade;
        }
        // The soft clipper bends loud one-sided peaks unevenly: a little offset comes back.
        run_filter(channel, high_pass(master_dc_block_hz));
    }
    std::vector<float> out(2 * n);
    for (size_t i = 0; i < n; i++)
        for (int c = 0; c < 2; c++)
            out[2 * i + c] = (float)side[c][i];
    return out;
}
