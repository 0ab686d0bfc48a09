// Synthesizer instruments: oscillators with envelopes, filtered noise for the drums, all
// rendered straight into a stereo buffer. Noise comes from a fixed-seed generator, so the
// same music comes out on every run.
#include "synth.h"

#include <cmath>
#include <map>

// The master's high-passes (Hz): one under the music's lowest note before the soft clipper, one
// far lower after it, low enough not to turn the clipped peaks' phase and raise them again.
constexpr double master_high_pass_hz = 20, master_dc_block_hz = 5;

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
    for (long i = 0; i < (long)(0.4 * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double hz = 45 + 110 * exp(-time * 28);
        phase += hz / synth_rate;
        double click = i < 60 ? noise() * 0.3 * (1 - i / 60.0) : 0;
        put(t, start + i, gain * (sin(2 * M_PI * phase) * exp(-time * 7) + click), 0);
    }
}

void play_snare(track &t, double at, double gain)
{
    long start = start_frame(at);
    double last = 0;
    for (long i = 0; i < (long)(0.25 * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double n = noise();
        double bright = n - last * 0.6;
        last = n;
        double body = sin(2 * M_PI * 185 * time) * exp(-time * 30);
        put(t, start + i, gain * (bright * 0.6 * exp(-time * 16) + body * 0.5), 0.1);
    }
}

void play_hat(track &t, double at, double gain, double length)
{
    long start = start_frame(at);
    double last = 0;
    for (long i = 0; i < (long)(length * 4 * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double n = noise();
        double high = n - last;  // first difference: the highs only
        last = n;
        put(t, start + i, gain * 0.5 * high * exp(-time / length * 2.5), -0.3);
    }
}

void play_crash(track &t, double at, double gain)
{
    long start = start_frame(at);
    double last = 0;
    for (long i = 0; i < (long)(2.5 * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double n = noise();
        double high = n - last * 0.3;
        last = n;
        double v = gain * 0.35 * high * exp(-time * 1.8);
        put(t, start + i, v, 0.35);
        put(t, start + i + 331, v * 0.7, -0.35);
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
        put(t, start + i, gain * low * (time / length), sin(time * 6));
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
        double raw = saw(phase, 12) + 0.6 * sin(2 * M_PI * phase * 0.5);
        double cutoff = 0.04 + 0.25 * exp(-time * 9);
        low += (raw - low) * cutoff;
        put(t, start + i, gain * low * envelope(time, 0.004, length, 0.05), 0);
    }
}

void play_lead(track &t, double at, double length, int note, double gain, double pan)
{
    long start = start_frame(at);
    double hz = note_hz(note);
    double phase_a = 0, phase_b = 0, low = 0;
    for (long i = 0; i < (long)((length + 0.2) * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double vibrato = 1 + 0.004 * sin(2 * M_PI * 5.5 * time) * (time > 0.15 ? 1 : time / 0.15);
        phase_a += hz * vibrato / synth_rate;
        phase_b += hz * 1.003 * vibrato / synth_rate;
        double pulse = (fmod(phase_a, 1.0) < 0.4 ? 1 : -1) + (fmod(phase_b, 1.0) < 0.5 ? 1 : -1);
        low += (pulse * 0.5 - low) * 0.18;
        put(t, start + i, gain * low * envelope(time, 0.01, length, 0.2), pan);
    }
}

void play_pluck(track &t, double at, int note, double gain, double pan)
{
    long start = start_frame(at);
    double hz = note_hz(note);
    for (long i = 0; i < (long)(0.6 * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double phase = fmod(hz * time, 1.0);
        double triangle = 4 * fabs(phase - 0.5) - 1;
        double bell = sin(2 * M_PI * hz * 2 * time) * exp(-time * 14);
        put(t, start + i, gain * (triangle + 0.4 * bell) * exp(-time * 7), pan);
    }
}

void play_pad(track &t, double at, double length, const std::vector<int> &notes, double gain)
{
    long start = start_frame(at);
    const double detune[3] = {0.997, 1.0, 1.004};
    const double spread[3] = {-0.7, 0, 0.7};
    std::vector<double> voice_hz[3];
    for (int v = 0; v < 3; v++)
        for (int note : notes)
            voice_hz[v].push_back(note_hz(note) * detune[v]);
    for (long i = 0; i < (long)((length + 0.8) * synth_rate); i++) {
        double time = (double)i / synth_rate;
        double env = envelope(time, 0.6, length, 0.8);
        for (int v = 0; v < 3; v++) {
            double value = 0;
            for (double hz : voice_hz[v])
                value += saw(hz * time, 4);
            put(t, start + i, gain * env * value / (double)notes.size(), spread[v]);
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

// Second-order Butterworth high-pass (RBJ's biquad) run over a channel in place: it takes out
// the offset that the drums' one-sided waveforms leave, below what anyone hears.
static void high_pass(std::vector<double> &channel, double cutoff_hz)
{
    double w = 2 * M_PI * cutoff_hz / synth_rate, alpha = sin(w) / (2 * M_SQRT1_2), a0 = 1 + alpha;
    double b0 = (1 + cos(w)) / 2 / a0, b1 = -(1 + cos(w)) / a0, b2 = b0;
    double a1 = -2 * cos(w) / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double &x : channel) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        x = y;
    }
}

std::vector<float> master(const track &music, double fade_in, double fade_out)
{
    size_t n = music.frames();
    std::vector<double> side[2] = {{music.left.begin(), music.left.end()}, {music.right.begin(), music.right.end()}};
    double peak = 1e-6;
    for (std::vector<double> &channel : side) {
        high_pass(channel, master_high_pass_hz);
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
        high_pass(channel, master_dc_block_hz);
    }
    std::vector<float> out(2 * n);
    for (size_t i = 0; i < n; i++)
        for (int c = 0; c < 2; c++)
            out[2 * i + c] = (float)side[c][i];
    return out;
}
