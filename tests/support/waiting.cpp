// Polling with a deadline on the monotonic clock.
#include "support/waiting.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using test_clock = std::chrono::steady_clock;

static const test_clock::time_point test_started = test_clock::now();  // as the process loads

// NUVDEMO_TEST_SECONDS after the start (CTest's TIMEOUT for the test, less time to tear down):
// the waits of a test that runs out of time end there, and it fails saying what it awaited
// rather than being killed in the middle of a wait, its message unsaid.
static test_clock::time_point test_deadline(void)
{
    static const test_clock::time_point deadline = [] {
        const char *seconds = getenv("NUVDEMO_TEST_SECONDS");
        long whole = seconds ? strtol(seconds, nullptr, 10) : 0;
        return whole > 0 ? test_started + std::chrono::seconds(whole) : test_clock::time_point::max();
    }();
    return deadline;
}

bool wait_for(const std::function<bool()> &done, int timeout_ms)
{
    auto asked = test_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto deadline = std::min(asked, test_deadline());
    while (!done()) {
        if (test_clock::now() >= deadline) {
            static bool said;
            if (deadline < asked && !said) {
                said = true;
                fprintf(stderr, "The test's time is up (NUVDEMO_TEST_SECONDS): its waits end at once\n");
            }
            return false;
        }
        sleep_ms(10);
    }
    return true;
}

void sleep_ms(int ms) { usleep((useconds_t)ms * 1000); }
