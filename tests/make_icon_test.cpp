// The desktop icon that make_data --icons draws: a PNG that libpng reads for every size of the
// hicolor theme, as large as its folder says, a badge with see-through corners, the same bytes
// on every run.
#include <gtest/gtest.h>
#include <png.h>

#include "support/files.h"
#include "support/process.h"

// Runs the icon program twice into separate temporary folders, then compares each size's bytes
// between the runs and decodes the first run's copy with libpng to probe its alpha. A second test
// puts a plain file where the output folder should go and expects exit status 1, with the path in
// the error text.
static const int sizes[] = {16, 32, 48, 64, 128, 256};

static std::string icon_path(const temp_dir &dir, int size)
{
    return dir.file("icons/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/nuvdemo.png");
}

TEST(make_icon, draws_a_badge_for_each_hicolor_size_the_same_on_every_run)
{
    temp_dir first, second;
    ASSERT_EQ(run_program({MAKE_DATA_PATH, "--icons", first.file("icons")}, {}, first.path).status, 0);
    ASSERT_EQ(run_program({MAKE_DATA_PATH, "--icons", second.file("icons")}, {}, second.path).status, 0);
    for (int size : sizes) {
        std::string bytes = read_bytes(icon_path(first, size));
        EXPECT_TRUE(bytes == read_bytes(icon_path(second, size))) << size << " differs between runs";

        // The simplified libpng API needs a zeroed struct with its version set before the first
        // read call.
        png_image icon = {};
        icon.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&icon, bytes.data(), bytes.size())) << size;
        // Set between begin and finish, because PNG_IMAGE_SIZE counts by this format: four bytes a
        // pixel, so 1024 for size 16.
        icon.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(icon));
        ASSERT_TRUE(png_image_finish_read(&icon, nullptr, rgba.data(), 0, nullptr)) << size << ": " << icon.message;
        ASSERT_EQ((int)icon.width, size);
        ASSERT_EQ((int)icon.height, size);
        auto alpha = [&](int x, int y) { return rgba[((size_t)y * size + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0) << size << ": a corner shows";
        EXPECT_EQ(alpha(size - 1, size - 1), 0) << size << ": a corner shows";
        EXPECT_EQ(alpha(size / 2, size / 2), 255) << size << ": the middle is see-through";
        // Row size / 8 is 2 at size 16 and 32 at size 256.
        EXPECT_EQ(alpha(size / 2, size / 8), 255) << size << ": the top edge's middle is see-through";
    }
}

TEST(make_icon, an_unwritable_folder_fails_with_its_name)
{
    temp_dir dir;
    write_bytes(dir.file("icons"), "a file, not a folder");
    run_result made = run_program({MAKE_DATA_PATH, "--icons", dir.file("icons")}, {}, dir.path);
    EXPECT_EQ(made.status, 1);
    EXPECT_NE(made.err.find(dir.file("icons")), std::string::npos) << made.err;
}

// The Windows program icon: an icon file whose directory names 16, 32, 48 and 256 (as 0) and
// points at exactly the PNG files of those sizes.
TEST(make_icon, windows_icon_holds_the_badges_png_files)
{
    temp_dir dir;
    ASSERT_EQ(run_program({MAKE_DATA_PATH, "--icons", dir.file("icons")}, {}, dir.path).status, 0);
    std::string ico = read_bytes(dir.file("icons/nuvdemo.ico"));
    auto u16 = [&](size_t at) { return (uint32_t)(uint8_t)ico[at] | (uint32_t)(uint8_t)ico[at + 1] << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(u16(0), 0u);
    EXPECT_EQ(u16(2), 1u);
    ASSERT_EQ(u16(4), 4u);
    ASSERT_GE(ico.size(), 6u + 4 * 16);
    const int windows_sizes[] = {16, 32, 48, 256};
    for (int i = 0; i < 4; i++) {
        size_t entry = 6 + 16 * (size_t)i;
        int size = windows_sizes[i];
        EXPECT_EQ((uint8_t)ico[entry], size & 0xff) << size;
        EXPECT_EQ(u16(entry + 6), 32u) << size;
        uint32_t bytes = u32(entry + 8), at = u32(entry + 12);
        ASSERT_LE((size_t)at + bytes, ico.size()) << size;
        EXPECT_TRUE(ico.substr(at, bytes) == read_bytes(icon_path(dir, size))) << size;
    }
}
