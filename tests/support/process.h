// Child processes for tests and benchmarks: started one way, waited for with a deadline,
// signalled, stopped, and their output kept when the caller wants it. Every child ends with the
// test that started it, whether the test passes, fails, aborts or is killed (see process.cpp).
#pragma once
#include <sys/resource.h>

#include <csignal>

#include <functional>
#include <string>
#include <vector>

// How a child starts. Settings are "NAME=value"; output files are truncated ("" keeps this
// process's own, "/dev/null" drops it).
struct process_options {
    std::vector<std::string> env;    // added to this process's environment
    std::vector<std::string> unset;  // names removed from it, before env is applied
    std::string cwd;                 // "" : this process's working directory
    std::string out, err;
    bool err_to_out = false;      // standard error into whatever standard output is
    bool search_path = false;     // the program found on PATH rather than given by its path
    bool on_terminal = false;     // a pseudo-terminal as its standard streams (see terminal)
    long data_limit = 0;          // bytes of data segment, when above 0
    std::function<void()> in_child;  // runs in the child just before the program starts
};

struct child_process {
    int pid = -1;
    int status = -1;      // once ended: the exit status, or 128 + the signal that ended it
    int terminal = -1;    // the terminal's controlling side, with on_terminal
    rusage usage = {};    // its CPU time, and its children's it waited for, once ended

    child_process() = default;
    child_process(const std::vector<std::string> &argv, const process_options &options = {});
    child_process(child_process &&other) noexcept;
    child_process &operator=(child_process &&other) noexcept;
    child_process(const child_process &) = delete;
    child_process &operator=(const child_process &) = delete;
    ~child_process();  // one still running is killed (SIGKILL), with its group, and reaped

    // False if the program cannot be started (no fork); one that cannot be run exits 127.
    bool start(const std::vector<std::string> &argv, const process_options &options = {});
    bool running();
    // Its status, or -1 if it has not ended within timeout_ms (below 0: waits as long as it takes).
    int wait_exit(int timeout_ms);
    // Like wait_exit, but one still running at the deadline is killed and reaped; -1 then.
    int wait_or_kill(int timeout_ms);
    void signal(int number);  // to its process group: all it started there
    // SIGTERM (or the signal given), then SIGKILL if it has not ended within grace_ms.
    void stop(int number = SIGTERM, int grace_ms = 20000);
};

struct run_result {
    int status;  // exit status, or 128 + signal
    std::string out, err;
};
// How long run_program lets a program run before it ends it: longer than any run in the tests.
constexpr int run_patience_ms = 480000;
// Runs a program to its end with extra environment settings, in a working directory, and keeps
// what it prints; data_limit and in_child as in process_options. A program still running after
// run_patience_ms is killed: status 137, with a line saying so at the end of err.
run_result run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                       const std::string &cwd, long data_limit = 0, const std::function<void()> &in_child = {});
