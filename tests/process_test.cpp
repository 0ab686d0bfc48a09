// The test support's one child-process launcher: a child ends with the test process that
// started it, however that ends; its process group too, where the test process still runs code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/files.h"
#include "support/process.h"
#include "support/waiting.h"

enum ending { killed, aborted, exited, torn_down };

// Gone, or a corpse that only its new parent has still to reap.
static bool gone(int pid)
{
    if (kill(pid, 0) != 0)
        return errno == ESRCH;
    std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.compare(name_end + 2, 1, "Z") == 0;
}

// Stands in for a test process: starts a child that leaves a grandchild in its group, tells the
// child's pid once the grandchild's is written, then ends as asked (SIGKILL comes from outside).
[[noreturn]] static void stand_in(ending how, int tell, const std::string &grandchild_file)
{
    {
        process_options options;
        options.out = grandchild_file;
        child_process child({"/bin/sh", "-c", "sleep 600 & echo $!; exec sleep 600"}, options);
        wait_for([&] { return read_bytes(grandchild_file).find('\n') != std::string::npos; });
        if (write(tell, &child.pid, sizeof child.pid) != (ssize_t)sizeof child.pid)
            _exit(1);
        if (how == aborted)
            abort();
        if (how == exited)
            exit(3);  // no destructor runs
        if (how == killed)
            for (;;)
                pause();
    }
    _exit(0);
}

TEST(child_process, ends_with_the_test_process_that_started_it)
{
    struct { const char *name; ending how; bool group_ends; } cases[] = {
        {"killed (SIGKILL, as a CTest timeout)", killed, false},
        {"aborted", aborted, true},
        {"exited without its destructors", exited, true},
        {"torn down", torn_down, true},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        std::string grandchild_file = dir.file("grandchild");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        pid_t test_process = fork();
        ASSERT_GE(test_process, 0);
        if (test_process == 0) {
            close(ends[0]);
            stand_in(c.how, ends[1], grandchild_file);
        }
        close(ends[1]);
        int child = -1;
        bool told = read(ends[0], &child, sizeof child) == (ssize_t)sizeof child;
        close(ends[0]);
        if (c.how == killed)
            kill(test_process, SIGKILL);
        waitpid(test_process, nullptr, 0);
        ASSERT_TRUE(told) << c.name << ": the stand-in never started its child";
        int grandchild = std::stoi(read_bytes(grandchild_file));
        EXPECT_TRUE(wait_for([&] { return gone(child); }, 60000))
            << c.name << ": child " << child << " still runs a minute after its test process ended";
        if (c.group_ends) {
            EXPECT_TRUE(wait_for([&] { return gone(grandchild); }, 60000))
                << c.name << ": grandchild " << grandchild << " in the child's group still runs";
        } else {
            kill(-child, SIGKILL);  // the grandchild outlives a killed test process: not this test
        }
    }
}
