// Fixture files for tests: a private temporary directory, whole files read and written, and
// copies of the show's data set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A fresh empty directory under $TMPDIR (or /tmp), removed with its contents. A directory that
// cannot be made fails the test at once, with the reason (a std::runtime_error).
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

void write_bytes(const std::string &path, const std::string &bytes);
std::string read_bytes(const std::string &path);
long file_size(const std::string &path);  // 0 when there is no such file

// Bytes from a linear congruential generator started at `state`: the same for the same state.
std::string noise_bytes(size_t size, uint32_t state);

// The show's data set, as the build made it for the tests, copied into a new folder.
void copy_test_data(const std::string &to_dir);
