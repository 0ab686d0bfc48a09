// Start-up guard on Linux: until the frame loop runs, SDL's own handlers only queue a close
// request that no one reads, so the three signals are blocked on every thread of the start-up
// and taken by a thread of the guard's own; a watchdog thread bounds the video-mode call, and
// starts the program afresh (the same process, its display connection closed) the first time.
#include "platform/start_up_guard.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

// A display answers in well under a second; a window manager starting at the same instant
// takes the window and never maps it, and its own start is over by the second try.
constexpr int first_video_mode_seconds = 4, second_video_mode_seconds = 8;
static const char started_again_setting[] = "NUVDEMO_STARTED_AGAIN=1";

static sigset_t start_up_signals;
static std::atomic<bool> start_up_over;
static bool start_up_guarded;
static bool started_again;  // this start follows one whose display did not answer

static std::mutex video_mode_lock;
static std::condition_variable video_mode_came;
static bool video_mode_done;
static std::thread video_mode_watch;

// Once start-up is over a signal taken here goes back to the process, whose main thread takes
// it as SDL's close request from then on.
static void take_start_up_signals(void)
{
    const timespec tenth = {0, 100000000};
    while (!start_up_over.load()) {
        int signal = sigtimedwait(&start_up_signals, nullptr, &tenth);
        if (signal < 0)
            continue;
        if (start_up_over.load()) {
            kill(getpid(), signal);
            return;
        }
        _exit(signal == SIGHUP ? 128 + SIGHUP : 0);
    }
}

void guard_start_up(void)
{
    const char *again = getenv("NUVDEMO_STARTED_AGAIN");
    started_again = again != nullptr;
    unsetenv("NUVDEMO_STARTED_AGAIN");
    sigemptyset(&start_up_signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&start_up_signals, signal);
    pthread_sigmask(SIG_BLOCK, &start_up_signals, nullptr);
    try {
        std::thread(take_start_up_signals).detach();
        start_up_guarded = true;
    } catch (const std::system_error &) {  // no memory for a thread: the signals act as they would
        pthread_sigmask(SIG_UNBLOCK, &start_up_signals, nullptr);
    }
}

void start_up_guarded_end(void)
{
    start_up_over.store(true);
    pthread_sigmask(SIG_UNBLOCK, &start_up_signals, nullptr);
}

// The program's own words and its environment, with the mark that this is its second start.
static void start_again(void)
{
    std::string line;
    FILE *cmdline = fopen("/proc/self/cmdline", "rb");
    for (int c; cmdline && (c = fgetc(cmdline)) != EOF;)
        line += (char)c;
    if (cmdline)
        fclose(cmdline);
    std::vector<char *> words, settings;
    for (size_t at = 0; at < line.size(); at += strlen(&line[at]) + 1)
        words.push_back(&line[at]);
    words.push_back(nullptr);
    for (char **setting = environ; *setting; setting++)
        settings.push_back(*setting);
    settings.push_back((char *)started_again_setting);
    settings.push_back(nullptr);
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);  // the display's connection goes, and its window with it
    execve("/proc/self/exe", words.data(), settings.data());
}

void watch_video_mode(void (*no_answer)(int seconds))
{
    video_mode_done = false;
    int seconds = started_again ? second_video_mode_seconds : first_video_mode_seconds;
    try {
        video_mode_watch = std::thread([=] {
        std::unique_lock<std::mutex> hold(video_mode_lock);
            if (video_mode_came.wait_for(hold, std::chrono::seconds(seconds), [] { return video_mode_done; }))
                return;
            if (start_up_guarded && !started_again)
                start_again();
            no_answer(seconds);
        });
    } catch (const std::system_error &) {  // no memory for a thread: the mode is waited for unwatched
    }
}

void video_mode_answered(void)
{
    {
        std::lock_guard<std::mutex> hold(video_mode_lock);
        video_mode_done = true;
    }
    video_mode_came.notify_all();
    if (video_mode_watch.joinable())
        video_mode_watch.join();
}
