// Polling with a deadline on the monotonic clock.
#include "support/waiting.h"

#include <unistd.h>

#include <chrono>

// Tests the condition before the clock, so one that already holds succeeds even with a zero
// timeout; between tries it sleeps 10 ms.
bool wait_for(const std::function<bool()> &done, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleep_ms(10);
    }
    return true;
}

void sleep_ms(int ms) { usleep((useconds_t)ms * 1000); }
