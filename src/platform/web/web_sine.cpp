// The web build's sin, correctly rounded but for arguments within about 2^-85 of a rounding
// boundary: the argument is reduced to n pi/2 + r with pi/2 to 119 bits, then the sine or
// cosine of r is summed in double-double arithmetic (its small terms in plain doubles) and
// rounded once.
// Emscripten's own sin is one unit in the last place off for about 3 % of the show's arguments;
// glibc's, which the native show uses, for about 0.15 %.
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int __rem_pio2(double x, double *y);  // the C library's: x = n pi/2 + y[0] + y[1]

// pi/2 as 33 + 33 + 53 bits: n times either of the first two is exact for n < 2^20.
constexpr double half_pi_1 = 0x1.921fb54400000p+0;
constexpr double half_pi_2 = 0x1.0b4611a600000p-34;
constexpr double half_pi_3 = 0x1.3198a2e037073p-69;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

struct double_double {
    double hi, lo;  // |lo| at most half a unit in the last place of hi
};

static double_double quick_two_sum(double a, double b)
{
    double s = a + b;
    return {s, b - (s - a)};
}

static double_double two_sum(double a, double b)
{
    double s = a + b;
    double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// a * b exactly as a sum of two doubles, by Dekker's split (no fused multiply-add here).
static double_double two_product(double a, double b)
{
    constexpr double split = 134217729.0;  // 2^27 + 1
    double ta = split * a, tb = split * b;
    double a_hi = ta - (ta - a), a_lo = a - a_hi;
    double b_hi = tb - (tb - b), b_lo = b - b_hi;
    double p = a * b;
    return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

static double_double add(double_double a, double_double b)
{
    double_double s = two_sum(a.hi, b.hi), t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = quick_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return quick_two_sum(s.hi, s.lo);
}

static double_double multiply(double_double a, double_double b)
{
    double_double p = two_product(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quick_two_sum(p.hi, p.lo);
}

static double_double divide(double_double a, double d)  // d a small whole number
{
    double q = a.hi / d;
    double_double p = two_product(q, d);
    return quick_two_sum(q, (((a.hi - p.hi) - p.lo) + a.lo) / d);
}

// 1 - r^2 / ((k+1)(k+2)) * (1 - r^2 / ((k+3)(k+4)) * (...)): the Taylor series of sin r / r
// (k = 1) or cos r (k = 0) by Horner's rule, for |r| <= pi/4, to the term below 2^-110. Terms
// below 2^-32 are summed in plain doubles: their rounding stays under 2^-85.
static double_double series(double_double r2, int k)
{
    constexpr int last = 30;
    const int split = k ? 11 : 12;
    double tail = 1;
    for (int j = last - (last - k) % 2; j > split; j -= 2)
        tail = 1 - r2.hi * tail / (double)(j * (j - 1));
    double_double sum = {tail, 0};
    for (int j = split; j > k; j -= 2) {
        double_double term = divide(multiply(r2, sum), (double)(j * (j - 1)));
        sum = add({1, 0}, {-term.hi, -term.lo});
    }
    return sum;
}

// x = n pi/2 + r, |r| <= pi/4 (a hair more at most), r good to n 2^-123.
static int reduce(double x, double_double *r)
{
    double n = nearbyint(x * two_over_pi);
    double_double first = two_sum(x - n * half_pi_1, -(n * half_pi_2));  // both products exact
    double_double third = two_product(n, half_pi_3);
    *r = add(first, {-third.hi, -third.lo});
    return (int)n;
}

extern "C" double sin(double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    uint32_t high = (uint32_t)(bits >> 32) & 0x7fffffff;
    if (high < 0x3e500000)  // |x| < 2^-26: sin x rounds to x
        return x;
    if (high >= 0x7ff00000)  // infinity or not a number
        return x - x;
    double_double r = {x, 0};
    int n = 0;
    if (high >= 0x412921fb) {  // |x| >= 2^19 pi/2: the C library's reduction, good to ~2^-100
        double reduced[2];
        n = __rem_pio2(x, reduced);
        r = quick_two_sum(reduced[0], reduced[1]);
    } else if (high > 0x3fe921fb) {  // |x| > pi/4
        n = reduce(x, &r);
    }
    double_double r2 = multiply(r, r);
    double_double value = n & 1 ? series(r2, 0) : multiply(r, series(r2, 1));
    double result = value.hi + value.lo;
    return n & 2 ? -result : result;
}
