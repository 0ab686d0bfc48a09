// The capture's progress line on a terminal of a known width: a pseudo-terminal stands in for
// standard error while the line is drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "capture/progress.h"

// What the progress draws for `done` of `total` frames on a terminal of `columns`, the carriage
// return and the erase to the line's end dropped.
static std::string drawn(int columns, int64_t total, int64_t done)
{
    int controller = -1, terminal = -1;
    struct winsize size = {};
    size.ws_col = (unsigned short)columns;
    size.ws_row = 24;
    if (openpty(&controller, &terminal, nullptr, nullptr, &size) != 0)
        return "no pseudo-terminal";
    fflush(stderr);
    int kept = dup(STDERR_FILENO);
    dup2(terminal, STDERR_FILENO);
    progress_start(total);
    progress_update(done);
    fflush(stderr);
    dup2(kept, STDERR_FILENO);
    close(kept);
    close(terminal);
    fcntl(controller, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[1024];
    for (ssize_t got; (got = read(controller, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, (size_t)got);
    close(controller);
    if (shown.size() >= 4 && shown.front() == '\r' && shown.compare(shown.size() - 3, 3, "\x1b[K") == 0)
        return shown.substr(1, shown.size() - 4);
    return "unexpected: " + shown;
}

// A capture of an hour at 60 fps, ten thousand frames in: the line stays short of the last
// column, which would wrap it; in a wide terminal it is whole.
TEST(progress_line, an_hours_capture_fits_80_columns_and_keeps_every_field_in_120)
{
    std::string line = drawn(80, 216000, 12345);
    EXPECT_LT(line.size(), 80u) << line;
    EXPECT_NE(line.find("  5%"), std::string::npos) << line;
    EXPECT_NE(line.find(" ETA "), std::string::npos) << line;
    std::string wide = drawn(120, 216000, 12345);
    EXPECT_EQ(wide.rfind("[#", 0), 0u) << wide;
    EXPECT_NE(wide.find("   5%  12345/216000 frames  "), std::string::npos) << wide;
    EXPECT_NE(wide.find(" fps  ETA "), std::string::npos) << wide;
    EXPECT_LT(wide.size(), 120u) << wide;
}
