// Child processes: fork (or forkpty), the child's set-up, exec; then waits bounded by a deadline.
// A child ends with its test: it leads a process group of its own, which is killed when the child
// is reaped or dropped, when the test process exits, aborts or faults; and the kernel kills the
// child itself whenever the test process dies, by SIGKILL too (what a CTest timeout sends), where
// nothing of the test runs any more.
#include "support/process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "support/files.h"
#include "support/waiting.h"

// Starts a program by forking, setting the child up and replacing it with exec, then follows it by
// waiting on its pid. A status of -1 means not yet reaped, and the other methods rest on that:
// running() reaps as a side effect, waits look at what it stored, and signal() does nothing once
// it is set, so a pid the system has reused is not hit. run_program joins these steps and collects
// the output through files.
static void redirect(const std::string &path, int fd)
{
    if (path.empty())
        return;
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || dup2(file, fd) < 0)
        _exit(127);
    close(file);
}

// The process groups of the children not yet reaped, each with the process that started it (a
// forked copy of this process inherits the table, and must not end its parent's children).
// Lock-free, so that a signal handler may read it.
constexpr int most_children = 256;
static std::atomic<int> child_groups[most_children], child_parents[most_children];

static void remember_group(int pid)
{
    for (int i = 0; i < most_children; i++) {
        int free_slot = 0;
        if (child_groups[i].compare_exchange_strong(free_slot, pid)) {
            child_parents[i].store(getpid());
            return;
        }
    }
}

static void forget_group(int pid)
{
    for (int i = 0; i < most_children; i++) {
        int held = pid;
        if (child_groups[i].compare_exchange_strong(held, 0))
            child_parents[i].store(0);
    }
}

// Async-signal-safe: kill and getpid only.
static void end_every_group(void)
{
    int self = getpid();
    for (int i = 0; i < most_children; i++) {
        int group = child_groups[i].load();
        if (group > 0 && child_parents[i].load() == self)
            kill(-group, SIGKILL);
    }
}

// Aborts and faults. Not the signals that ask a process to end: the display library turns those
// into a close request only where nothing has taken them, and tests count on that in-process;
// a test ended by one dies, and the kernel's SIGKILL ends its children then.
constexpr int fatal_signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
static struct sigaction before_ours[NSIG];

// The children first, then whatever the signal did before (the default, or a sanitizer's report):
// raised again, it comes once this handler returns; a fault comes again from the instruction.
static void on_fatal_signal(int number)
{
    end_every_group();
    sigaction(number, &before_ours[number], nullptr);
    raise(number);
}

static void end_children_with_this_process(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        atexit(end_every_group);
        struct sigaction ours = {};
        ours.sa_handler = on_fatal_signal;
        sigemptyset(&ours.sa_mask);
        for (int number : fatal_signals)
            sigaction(number, &ours, &before_ours[number]);
    });
}

// In the child, before anything else: killed when the process that started it dies. If that has
// happened already, between the fork and here, the call came too late to tell.
static void die_with_parent(int parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
}

// In the child: everything the options ask for, then the program; 127 if it cannot run. Its
// standard input is not the test's (it would stop reading a terminal from its own group).
[[noreturn]] static void become(const std::vector<std::string> &argv, const process_options &options, int parent)
{
    die_with_parent(parent);
    setpgid(0, 0);  // under forkpty the child leads a session, and so its group, already
    if (!options.on_terminal) {
        int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, 0) < 0)
            _exit(127);
        close(nothing);
    }
    redirect(options.out, 1);
    redirect(options.err, 2);
    if (options.err_to_out && dup2(1, 2) < 0)
        _exit(127);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
        _exit(127);
    for (const std::string &name : options.unset)
        unsetenv(name.c_str());
    for (const std::string &setting : options.env)
        putenv(strdup(setting.c_str()));
    if (options.data_limit > 0) {
        struct rlimit limit = {(rlim_t)options.data_limit, (rlim_t)options.data_limit};
        setrlimit(RLIMIT_DATA, &limit);
    }
    if (options.in_child)
        options.in_child();
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(strdup(a.c_str()));
    args.push_back(nullptr);
    if (options.search_path)
        execvp(args[0], args.data());
    else
        execv(args[0], args.data());
    fprintf(stderr, "cannot run %s: %s\n", args[0], strerror(errno));
    _exit(127);
}

child_process::child_process(const std::vector<std::string> &argv, const process_options &options)
{
    start(argv, options);
}

child_process::child_process(child_process &&other) noexcept { *this = std::move(other); }

child_process &child_process::operator=(child_process &&other) noexcept
{
    std::swap(pid, other.pid);
    std::swap(status, other.status);
    std::swap(terminal, other.terminal);
    std::swap(usage, other.usage);
    return *this;
}

child_process::~child_process()
{
    if (pid > 0 && running()) {
        signal(SIGCONT);  // a stopped process takes SIGKILL too, but its group may not
        signal(SIGKILL);
        wait_exit(-1);
    }
    if (terminal >= 0)
        close(terminal);
}

// The group is made on both sides, so that it is there whichever runs first.
bool child_process::start(const std::vector<std::string> &argv, const process_options &options)
{
    end_children_with_this_process();
    status = -1;
    int parent = getpid();
    fflush(nullptr);  // nothing buffered here is written twice
    pid = options.on_terminal ? forkpty(&terminal, nullptr, nullptr, nullptr) : fork();
    if (pid == 0)
        become(argv, options, parent);
    if (pid < 0)
        return false;
    if (!options.on_terminal)
        setpgid(pid, pid);
    remember_group(pid);
    return true;
}

// Reaps it if it has ended; blocking says whether to wait for that. What it left running in its
// group is killed first, while its unreaped pid still holds the group's number.
static bool reap(int pid, bool blocking, int *status, rusage *usage)
{
    siginfo_t ended = {};
    if (waitid(P_PID, (id_t)pid, &ended, WEXITED | WNOWAIT | (blocking ? 0 : WNOHANG)) != 0 || ended.si_pid != pid)
        return false;
    kill(-pid, SIGKILL);
    forget_group(pid);
    int raw = 0;
    if (wait4(pid, &raw, 0, usage) != pid)
        return false;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
}

bool child_process::running()
{
    if (pid <= 0 || status != -1)
        return false;
    return !reap(pid, false, &status, &usage);
}

int child_process::wait_exit(int timeout_ms)
{
    // Asking running() first matters: it may reap the child itself, and a second wait for the same
    // pid would fail.
    if (timeout_ms < 0 && running())
        reap(pid, true, &status, &usage);
    else
        wait_for([this] { return !running(); }, timeout_ms);
    return status;
}

int child_process::wait_or_kill(int timeout_ms)
{
    if (wait_exit(timeout_ms) != -1)
        return status;
    signal(SIGKILL);
    wait_exit(-1);
    // Returns -1 to tell the caller of the timeout, although status now holds how the process
    // really ended.
    return -1;
}

// Right after a forkpty the child may not lead its session yet: then it alone.
void child_process::signal(int number)
{
    if (pid > 0 && status == -1 && kill(-pid, number) != 0 && errno == ESRCH)
        kill(pid, number);
}

void child_process::stop(int number, int grace_ms)
{
    signal(number);
    if (wait_exit(grace_ms) == -1) {
        signal(SIGKILL);
        wait_exit(-1);
    }
}

run_result run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                       const std::string &cwd, long data_limit, const std::function<void()> &in_child)
{
    // Declared before the child so that it is destroyed after it; both files are read into the
    // result before the directory goes. Files, unlike pipes, cannot fill up and block a program
    // that prints much.
    temp_dir io;
    process_options options;
    options.env = env;
    options.cwd = cwd;
    options.out = io.file("out");
    options.err = io.file("err");
    options.data_limit = data_limit;
    options.in_child = in_child;
    child_process program(argv, options);
    int status = program.wait_or_kill(run_patience_ms);
    run_result result = {status == -1 ? 128 + SIGKILL : status, read_bytes(options.out), read_bytes(options.err)};
    if (status == -1)
        result.err += "\n(still running after " + std::to_string(run_patience_ms / 1000) + " s: killed)\n";
    return result;
}
