// Locks and wake-ups between the capture's threads on Windows: a slim reader/writer lock and a
// condition variable, which wait in the process (the C++ runtime's, on winpthreads, wait on
// kernel objects, each a round trip to Wine's server). The same calls as std::mutex and
// std::condition_variable, for std::unique_lock and std::lock_guard.
#pragma once
#include <windows.h>

#include <mutex>

class capture_mutex {
public:
    void lock() { AcquireSRWLockExclusive(&held); }
    void unlock() { ReleaseSRWLockExclusive(&held); }
    SRWLOCK *native(void) { return &held; }

private:
    SRWLOCK held = SRWLOCK_INIT;
};

class capture_condition {
public:
    template <class Done> void wait(std::unique_lock<capture_mutex> &hold, Done done)
    {
        while (!done())
            SleepConditionVariableSRW(&changed, hold.mutex()->native(), INFINITE, 0);
    }
    void notify_one(void) { WakeConditionVariable(&changed); }
    void notify_all(void) { WakeAllConditionVariable(&changed); }

private:
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};
