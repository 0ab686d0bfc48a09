// Waiting in tests: poll for what is awaited, bounded by a generous deadline, never a fixed sleep.
#pragma once
#include <functional>

// How long a test waits for what it expects: enough for a sanitized build on a loaded machine.
constexpr int patience_ms = 120000;

// Polls `done` every few ms until it holds or `timeout_ms` has passed; true if it held. Under
// CTest no wait goes past the test's own time (NUVDEMO_TEST_SECONDS from its start).
bool wait_for(const std::function<bool()> &done, int timeout_ms = patience_ms);
void sleep_ms(int ms);
