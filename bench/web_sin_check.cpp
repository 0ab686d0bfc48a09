// How often the C library's sin differs from the correctly rounded sine on the arguments the
// show uses, and how often that changes what the show draws. Built natively (glibc) and for
// the web (Emscripten's libc); the reference is the sine in 113-bit quad precision rounded once
// to double. Prints one line a group: arguments, sines that differ, drawn values that change.
//   web_sin_check            all groups (the web build: node --no-experimental-fetch ...)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#ifdef __EMSCRIPTEN__
static double reference_sin(double x) { return (double)sinl((long double)x); }  // long double is quad here
#else
#include <quadmath.h>
static double reference_sin(double x) { return (double)sinq((__float128)x); }
#endif

struct tally {
    const char *group;
    long args = 0, sines = 0, drawn = 0;
    void add(double libc, double reference, bool drawn_changes)
    {
        args++;
        sines += libc != reference;
        drawn += drawn_changes;
    }
    void print() const { printf("%-28s %10ld arguments %8ld sines differ %6ld drawn values change\n", group, args, sines, drawn); }
};

constexpr double ring_k = 0x1.20ce74034ea17p-22;
constexpr double ring_pi = 3.141592653589793;

// Every cell the ring map computes (the rest are copies by symmetry).
static void ring_map_cells(void)
{
    tally t{"ring map cells"};
    for (int r = 0; r < 1200; r++)
        for (int c = r; c <= 1600; c++) {
            int32_t dr = r - 1600, dc = c - 1600;
            double angle = sqrt((double)(dr * dr + dc * dc) * ring_k) * 12;
            double a = sin(angle), b = reference_sin(angle);
            t.add(a, b, (uint8_t)(int16_t)((a + 1) * 20 / 6) != (uint8_t)(int16_t)((b + 1) * 20 / 6));
        }
    t.print();
}

// The trail's whole cycle of 8000 calls, run on the reference sines; each sine the trail takes
// is compared, with the row it gives.
static void sine_trail_cycle(void)
{
    tally amplitude{"sine trail amplitudes"}, columns{"sine trail columns"};
    int32_t swing = 0;
    bool rising = true;
    float trail_amplitude = 0, trail_phase = 0;
    for (int call = 0; call < 8000; call++) {
        swing += rising ? 1 : -1;
        if (swing == 4000)
            rising = false;
        else if (swing == 0)
            rising = true;
        double a = sin(swing * 0.01), b = reference_sin(swing * 0.01);
        amplitude.add(a, b, (float)a != (float)b);
        trail_amplitude = (float)b;
        trail_phase = (float)((0.000092 * (double)trail_amplitude) * (double)trail_phase);
        for (int c = 0; c < 800; c++) {
            double sum = (double)trail_phase + 1;
            trail_phase = (float)sum;
            double sa = sin(sum * 0.009), sb = reference_sin(sum * 0.009);
            double base = 300 + 180 * (double)trail_amplitude;
            columns.add(sa, sb, (int32_t)(base + (50 * (double)trail_amplitude) * sa) !=
                                    (int32_t)(base + (50 * (double)trail_amplitude) * sb));
        }
    }
    amplitude.print();
    columns.print();
}

// Window positions for every possible window rate over the first frames; colour angles for
// every possible colour rate over a span of frames where a browser reaches the rings.
static void ring_frames(int first_frame, int last_frame, int colour_step)
{
    tally windows{"rings window positions"}, colours{"rings colour angles"};
    for (int n = 1; n <= 1000; n++) {
        double window_rate = (double)n / 5000, colour_rate = (double)n / 1300000;
        for (int frame = first_frame; frame <= last_frame; frame++) {
            double t = (double)frame;
            double a = (sin(t * window_rate) + 1) * 0.5, b = (reference_sin(t * window_rate) + 1) * 0.5;
            windows.add(a, b, (int)(a * 1600) != (int)(b * 1600) || (int)(a * 600) != (int)(b * 600));
            if (frame % colour_step)
                continue;
            for (int i = 0; i < 20; i++) {
                double base = (double)i / 20 * 256 * ring_pi;
                for (double angle : {colour_rate * ring_pi * t * ring_pi + base, t * colour_rate * ring_pi + base}) {
                    double sa = sin(angle), sb = reference_sin(angle);
                    colours.add(sa, sb, (uint8_t)(int16_t)((sa + 1) * 127) != (uint8_t)(int16_t)((sb + 1) * 127));
                }
            }
        }
    }
    windows.print();
    colours.print();
}

int main()
{
    ring_map_cells();
    sine_trail_cycle();
    ring_frames(0, 6000, 10);
    return 0;
}
