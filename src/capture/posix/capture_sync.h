// Locks and wake-ups between the capture's threads on POSIX: the standard library's own.
// (Windows: capture/windows/capture_sync.h; CMake puts the platform's folder on the include path.)
#pragma once
#include <condition_variable>
#include <mutex>

using capture_mutex = std::mutex;
using capture_condition = std::condition_variable;
