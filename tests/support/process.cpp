// Child processes: fork (or forkpty), the child's set-up, exec; then waits bounded by a deadline.
#include "support/process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// In the child: everything the options ask for, then the program; 127 if it cannot run.
[[noreturn]] static void become(const std::vector<std::string> &argv, const process_options &options)
{
    if (options.own_group)
        setpgid(0, 0);
    redirect(options.out, 1);
    redirect(options.err, 2);
    if (options.err_to_out && dup2(1, 2) < 0)
        _exit(127);
    // Comes after the redirections, so relative output paths are taken from the parent's
    // directory, not from the new one.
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
    // Comes after the redirections and the limit, so whatever it prints lands in the chosen files.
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
    // Leaves without running exit handlers, which were copied from the parent and belong to it.
    _exit(127);
}

child_process::child_process(const std::vector<std::string> &argv, const process_options &options)
{
    start(argv, options);
}

child_process::child_process(child_process &&other) noexcept { *this = std::move(other); }

// Swapping hands this object's old child to the other one, whose destructor then kills it and
// closes its terminal; until then that child goes on.
child_process &child_process::operator=(child_process &&other) noexcept
{
    std::swap(pid, other.pid);
    std::swap(status, other.status);
    std::swap(terminal, other.terminal);
    std::swap(usage, other.usage);
    std::swap(group, other.group);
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

bool child_process::start(const std::vector<std::string> &argv, const process_options &options)
{
    status = -1;
    group = options.own_group;
    fflush(nullptr);  // nothing buffered here is written twice
    pid = options.on_terminal ? forkpty(&terminal, nullptr, nullptr, nullptr) : fork();
    if (pid == 0)
        become(argv, options);
    return pid > 0;
}

// Reaps it if it has ended; blocking says whether to wait for that.
static bool reap(int pid, bool blocking, int *status, rusage *usage)
{
    int raw = 0;
    // Without blocking, wait4 returns 0 while the child still runs, which counts as not ended.
    // Once it has ended, exit code 3 gives 3 and SIGKILL gives 128 + 9 = 137.
    if (wait4(pid, &raw, blocking ? 0 : WNOHANG, usage) != pid)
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

void child_process::signal(int number)
{
    // A negative pid addresses the whole process group, whose number is the child's pid.
    if (pid > 0 && status == -1)
        kill(group ? -pid : pid, number);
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
