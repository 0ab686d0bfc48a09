// nuvcapture.exe under Wine, beside the Linux build's nuvcapture on the same data: the same seed
// and length give the same raw pair to the byte, and an MP4 and a master whose decoded frames
// are the same; it works in a folder whose name has a space and non-ASCII letters, Ctrl-C
// (Wine hands a SIGINT to the program as the console's Ctrl-C) leaves nothing behind, and the
// names Windows cannot hold are refused before anything renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/bitmap_forms.h"
#include "support/files.h"
#include "support/process.h"
#include "support/waiting.h"

namespace fs = std::filesystem;

static const char *const windows_data = "dätä ő";  // the data folder's name, in the Windows capture's folder

class windows_capture : public ::testing::Test {
protected:
    temp_dir dir;
    std::string prefix = dir.file("prefix");           // a private Wine prefix
    std::string windows_folder = dir.file("nuv démo ü");  // where nuvcapture.exe writes
    std::string linux_folder = dir.file("linux");         // where the Linux build's writes
    bool prefix_made = false;

    void SetUp() override
    {
        if (!fs::exists(NUVCAPTURE_EXE))
            GTEST_SKIP() << "no Windows build at " NUVCAPTURE_EXE " (scripts/build-windows.sh makes it)";
        run_result made = run_program({"/bin/bash", WINE_PREFIX_SCRIPT, prefix}, {}, "");
        ASSERT_EQ(made.status, 0) << "could not make the Wine prefix: " << made.err;
        prefix_made = true;
        fs::create_directories(windows_folder);
        fs::create_directories(linux_folder);
        copy_test_data(windows_folder + "/" + windows_data);
        copy_test_data(linux_folder + "/data");
    }
    void TearDown() override
    {
        if (prefix_made)  // the prefix's wineserver, and whatever it still runs
            run_program({"/usr/bin/wineserver", "-k"}, wine_settings(), "");
    }
    std::vector<std::string> wine_settings() const
    {
        return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
    }
    std::vector<std::string> windows_command(const std::vector<std::string> &arguments) const
    {
        std::vector<std::string> argv = {"/usr/bin/wine", NUVCAPTURE_EXE, "--data", windows_data};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
    run_result capture_on_windows(const std::vector<std::string> &arguments) const
    {
        return run_program(windows_command(arguments), wine_settings(), windows_folder);
    }
    run_result capture_on_linux(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), NUVCAPTURE_PATH);
        return run_program(arguments, {}, linux_folder);
    }
};

// "" when both files hold the same bytes, else where they first differ.
static std::string difference(const std::string &a, const std::string &b)
{
    std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
    if (!in_a || !in_b)
        return "cannot read " + (in_a ? b : a);
    std::vector<char> block_a(1 << 20), block_b(1 << 20);
    for (long at = 0;; at += (long)block_a.size()) {
        in_a.read(block_a.data(), (std::streamsize)block_a.size());
        in_b.read(block_b.data(), (std::streamsize)block_b.size());
        std::streamsize got_a = in_a.gcount(), got_b = in_b.gcount();
        for (std::streamsize i = 0; i < std::min(got_a, got_b); i++)
            if (block_a[(size_t)i] != block_b[(size_t)i])
                return "first difference at byte " + std::to_string(at + i);
        if (got_a != got_b)
            return "sizes differ: " + std::to_string(file_size(a)) + " against " + std::to_string(file_size(b));
        if (got_a == 0)
            return "";
    }
}

// Cases of both lengths: the first seconds (the still pictures) at the default rate, and the
// trail and the rings, whose values rest on the C runtime's sin, at 10 fps.
TEST_F(windows_capture, raw_pair_under_wine_is_byte_identical_to_the_linux_builds)
{
    struct raw_case {
        const char *name;
        std::vector<std::string> length;
    };
    const raw_case cases[] = {
        {"the first 10 s", {"--seconds", "10"}},
        {"the trail and the rings at 10 fps", {"--fps", "10", "--seconds", "72"}},
    };
    for (const raw_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"-y", "-o", "x", "--seed", "7"};
        arguments.insert(arguments.end(), c.length.begin(), c.length.end());
        run_result on_linux = capture_on_linux(arguments);
        ASSERT_EQ(on_linux.status, 0) << on_linux.err;
        run_result on_windows = capture_on_windows(arguments);
        ASSERT_EQ(on_windows.status, 0) << on_windows.err;
        EXPECT_NE(on_windows.err.find("nuvcapture: data from dätä ő (--data)"), std::string::npos) << on_windows.err;
        for (const char *extension : {".y4m", ".wav"})
            EXPECT_EQ(difference(linux_folder + "/x" + extension, windows_folder + "/x" + extension), "") << extension;
    }
}

// ffmpeg's MD5 of each decoded frame of the streams chosen, one line a frame.
static std::string decoded_frames(const std::string &path, const std::string &streams)
{
    run_result r = run_program({"/usr/bin/ffmpeg", "-v", "error", "-i", path, "-map", streams, "-f", "framemd5", "-"}, {}, "");
    return r.status == 0 ? r.out : "ffmpeg failed on " + path + ": " + r.err;
}

// The MP4's video is compared (its AAC audio is the encoder's floating point on each runtime's
// maths); the master's video and FLAC audio both.
TEST_F(windows_capture, mp4_and_master_under_wine_decode_to_the_linux_builds_frames)
{
    struct media_case {
        const char *name, *streams;
    };
    for (const media_case &c : {media_case{"take.mp4", "0:v"}, media_case{"take.mkv", "0"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"-o", c.name, "--seed", "7", "--seconds", "10"};
        run_result on_linux = capture_on_linux(arguments);
        ASSERT_EQ(on_linux.status, 0) << on_linux.err;
        run_result on_windows = capture_on_windows(arguments);
        ASSERT_EQ(on_windows.status, 0) << on_windows.err;
        std::string linux_frames = decoded_frames(linux_folder + "/" + c.name, c.streams);
        ASSERT_NE(linux_frames.find("\n0,"), std::string::npos) << linux_frames;
        EXPECT_EQ(decoded_frames(windows_folder + "/" + c.name, c.streams), linux_frames);
    }
}

// Stopped while it writes its temporary files: exit status 130 and nothing left in the folder
// but the data, for each format.
TEST_F(windows_capture, ctrl_c_stops_it_and_leaves_nothing_behind)
{
    for (const char *name : {"take", "take.mp4", "take.mkv"}) {
        SCOPED_TRACE(name);
        temp_dir io;
        process_options options;
        options.env = wine_settings();
        options.cwd = windows_folder;
        options.out = io.file("out");
        options.err = io.file("err");
        child_process capture(windows_command({"-o", name, "--seconds", "100"}), options);
        std::vector<std::string> seen;
        auto entries = [&] {
            seen.clear();
            for (const fs::directory_entry &entry : fs::directory_iterator(windows_folder))
                seen.push_back(entry.path().filename().string());
            return seen;
        };
        bool writing = wait_for([&] {
            for (const std::string &entry : entries())
                if (entry.find(".nuvcapture-") == 0 && file_size(windows_folder + "/" + entry) > 0)
                    return true;
            return !capture.running();
        }) && capture.running();
        ASSERT_TRUE(writing) << "waited for the capture to write its temporary file; "
                             << read_bytes(io.file("err"));
        capture.signal(SIGINT);
        EXPECT_EQ(capture.wait_exit(patience_ms), 130) << "waited for the capture to stop; " << read_bytes(io.file("err"));
        EXPECT_EQ(entries(), std::vector<std::string>{windows_data});
        EXPECT_NE(read_bytes(io.file("err")).find("stopped by Ctrl-C; removed the unfinished"), std::string::npos)
            << read_bytes(io.file("err"));
    }
}

// Opening pictures whose palette claims more colours than their pixels can index (and one that
// claims fewer than its pixels use): the first frame under Wine is the Linux build's to the byte,
// and a picture drawn on Linux is drawn as the same picture claiming the colours it has.
TEST_F(windows_capture, opening_pictures_of_odd_colour_counts_are_drawn_as_on_linux)
{
    const bitmap_colour teal = {10, 200, 160};
    struct count_case {
        const char *name;
        bitmap_form form;
        uint32_t colours;
        bool drawn;
    };
    const count_case cases[] = {
        {"4-bit claiming 300 colours", bmp_4bit, 300, true},
        {"8-bit claiming 2^28 colours", bmp_8bit, 1u << 28, true},
        {"1-bit claiming 2^32 - 1 colours", bmp_1bit, UINT32_MAX, true},
        {"8-bit claiming 1 colour, its pixels index 1", bmp_8bit, 1, false},
    };
    const std::vector<std::string> first_frame = {"-y", "-o", "first", "--fps", "1", "--seconds", "1"};
    for (const count_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bitmap = make_bitmap(c.form, 64, 48, teal);
        write_bytes(linux_folder + "/data/nuv001.nuv", bitmap);
        ASSERT_EQ(capture_on_linux(first_frame).status, 0);
        fs::rename(linux_folder + "/first.y4m", linux_folder + "/as_counted.y4m");
        std::string counted = with_colour_count(bitmap, c.colours);
        write_bytes(linux_folder + "/data/nuv001.nuv", counted);
        write_bytes(windows_folder + "/" + windows_data + "/nuv001.nuv", counted);
        run_result on_linux = capture_on_linux(first_frame);
        ASSERT_EQ(on_linux.status, 0) << on_linux.err;
        run_result on_windows = capture_on_windows(first_frame);
        ASSERT_EQ(on_windows.status, 0) << on_windows.err;
        EXPECT_EQ(difference(linux_folder + "/first.y4m", windows_folder + "/first.y4m"), "");
        std::string against_plain = difference(linux_folder + "/first.y4m", linux_folder + "/as_counted.y4m");
        EXPECT_EQ(against_plain.empty(), c.drawn) << "the frame against the same picture's with its own count: "
                                                  << (against_plain.empty() ? "the same" : against_plain);
    }
}

// Names Windows cannot hold, in the file's name or a folder's: each is refused while the arguments
// are read, with exit status 2 and one line naming the reason, before anything is rendered:
// no other line, and nothing made in the folder.
TEST_F(windows_capture, names_windows_cannot_hold_are_refused_before_rendering)
{
    struct name_case {
        std::vector<std::string> arguments;
        const char *reason;
    };
    const name_case cases[] = {
        {{"-o", "What now?.mp4", "--size", "1080p"}, "Windows does not allow '?' in a name"},
        {{"-o", "take*.mkv"}, "Windows does not allow '*' in a name"},
        {{"-o", "a<b"}, "Windows does not allow '<' in a name"},
        {{"-o", "a>b.mp4"}, "Windows does not allow '>' in a name"},
        {{"-o", "a|b.mp4"}, "Windows does not allow '|' in a name"},
        {{"-o", "say \"hi\".mp4"}, "Windows does not allow '\"' in a name"},
        {{"-o", "ab:c.mp4"}, "Windows does not allow ':' in a name"},
        {{"-o", "tab\there.mp4"}, "Windows does not allow control characters in a name"},
        {{"-o", "takes.\\take.mp4"}, "Windows does not allow a name to end in a dot (\"takes.\")"},
        {{"-o", "takes /take.mp4"}, "Windows does not allow a name to end in a space (\"takes \")"},
        {{"-o", "NUL.mp4", "-y"}, "Windows keeps the name NUL for a device"},
        {{"-o", "con"}, "Windows keeps the name CON for a device"},
        {{"-o", "Aux.final.mkv"}, "Windows keeps the name AUX for a device"},
        {{"-o", "prn .mp4"}, "Windows keeps the name PRN for a device"},
        {{"-o", "com1.mp4"}, "Windows keeps the name COM1 for a device"},
        {{"-o", "LPT9.mp4"}, "Windows keeps the name LPT9 for a device"},
        {{"-o", "nul\\take.mp4"}, "Windows keeps the name NUL for a device"},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        run_result on_windows = capture_on_windows(c.arguments);
        EXPECT_EQ(on_windows.status, 2) << on_windows.err;
        std::string line = "nuvcapture: -o: ";
        EXPECT_EQ(on_windows.err.rfind(line, 0), 0u) << on_windows.err;
        EXPECT_NE(on_windows.err.find(c.reason), std::string::npos) << on_windows.err;
        EXPECT_EQ(std::count(on_windows.err.begin(), on_windows.err.end(), '\n'), 1) << on_windows.err;
        std::vector<std::string> entries;
        for (const fs::directory_entry &entry : fs::directory_iterator(windows_folder))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, std::vector<std::string>{windows_data});
    }
    run_result named_on_windows = capture_on_windows({"-o", "CONSOLE.mp4", "--seconds", "0.1"});
    EXPECT_EQ(named_on_windows.status, 0) << "a longer name that begins as a device's: " << named_on_windows.err;
}

// An empty data folder's name is a folder that does not exist, as on Linux.
TEST_F(windows_capture, empty_data_folder_is_told_as_on_linux)
{
    run_result on_windows = run_program({"/usr/bin/wine", NUVCAPTURE_EXE, "--data", ""}, wine_settings(), windows_folder);
    run_result on_linux = run_program({NUVCAPTURE_PATH, "--data", ""}, {}, linux_folder);
    EXPECT_EQ(on_windows.status, 2);
    EXPECT_EQ(on_linux.status, 2);
    EXPECT_EQ(on_linux.err, "nuvcapture: --data: : No such file or directory\n");
    on_windows.err.erase(std::remove(on_windows.err.begin(), on_windows.err.end(), '\r'), on_windows.err.end());
    EXPECT_EQ(on_windows.err, on_linux.err);
}

// The same line, ended as Windows ends a line of text.
TEST_F(windows_capture, version_is_the_linux_builds)
{
    run_result on_windows = run_program({"/usr/bin/wine", NUVCAPTURE_EXE, "--version"}, wine_settings(), windows_folder);
    EXPECT_EQ(on_windows.status, 0);
    EXPECT_EQ(on_windows.out, std::string("nuvcapture ") + NUVDEMO_VERSION + "\r\n");
}
