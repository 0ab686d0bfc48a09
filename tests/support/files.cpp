// Fixture files: temporary directories, whole-file reads and writes, the show's data set.
#include "support/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

temp_dir::temp_dir()
{
    const char *tmpdir = getenv("TMPDIR");
    std::string parent = tmpdir && *tmpdir ? tmpdir : "/tmp", pattern = parent + "/nuvdemo-test-XXXXXX";
    // No test can go on without its files: it fails here, saying why, rather than write elsewhere
    // (GoogleTest reports the exception as the test's failure; an abort would say nothing).
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory in " + parent + ": " + strerror(errno));
    path = pattern;
}

// A destructor that threw would end the process (std::terminate: "Subprocess aborted"), whatever
// the test had found: what cannot be removed stays, said on standard error.
temp_dir::~temp_dir()
{
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    if (failed)
        fprintf(stderr, "cannot remove %s: %s\n", path.c_str(), failed.message().c_str());
}

void write_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

long file_size(const std::string &path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : 0;
}

std::string noise_bytes(size_t size, uint32_t state)
{
    std::string bytes(size, '\0');
    for (char &b : bytes) {
        state = state * 1664525u + 1013904223u;
        // The product wraps at 32 bits, and the top byte is taken because the low bits of such a
        // generator repeat after short periods.
        b = (char)(state >> 24);
    }
    return bytes;
}

void copy_test_data(const std::string &to_dir)
{
    std::filesystem::create_directories(to_dir);
    for (const auto &entry : std::filesystem::directory_iterator(TEST_DATA_DIR))
        std::filesystem::copy_file(entry.path(), to_dir + "/" + entry.path().filename().string());
}
