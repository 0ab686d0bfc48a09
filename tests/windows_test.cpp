// The Windows build as a Windows user runs it, under Wine: nuvdemo.exe unpacked beside its data
// in a folder whose name has a space and non-ASCII letters, started from another folder, in a
// private Wine prefix on a private X server; its scenes in screenshots, held against the native
// show's, and ended with real keys.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "support/x11.h"

namespace fs = std::filesystem;

// A private Wine prefix in the test's folder, its wineserver and whatever it still runs ended
// with the test.
struct wine_prefix {
    std::string path;
    bool ready = false;
    std::string error;
    explicit wine_prefix(const std::string &at) : path(at)
    {
        run_result made = run_program({"/bin/bash", WINE_PREFIX_SCRIPT, path}, {}, "");
        ready = made.status == 0;
        error = made.err;
    }
    ~wine_prefix() { run_program({"/usr/bin/wineserver", "-k"}, {"WINEPREFIX=" + path}, ""); }
};

class windows : public ::testing::Test {
protected:
    temp_dir dir;
    std::string show_folder = dir.file("nuv démo ü");  // where the zip was unpacked
    std::string elsewhere = dir.file("elsewhere");      // the working folder: no data/ there
    std::unique_ptr<wine_prefix> prefix;
    std::string audio_file = show_folder + "/audio.raw";  // the show works from its own folder

    void SetUp() override
    {
        if (!fs::exists(NUVDEMO_EXE))
            GTEST_SKIP() << "no Windows build at " NUVDEMO_EXE " (scripts/build-windows.sh makes it)";
        prefix = std::make_unique<wine_prefix>(dir.file("prefix"));
        ASSERT_TRUE(prefix->ready) << "could not make the Wine prefix: " << prefix->error;
        fs::create_directories(show_folder);
        fs::create_directories(elsewhere);
        copy_test_data(show_folder + "/data");
        fs::copy_file(NUVDEMO_EXE, show_folder + "/nuvdemo.exe");
    }
    // Wine's own chatter off; the music through SDL's disk output into the show's folder (where
    // it moves, as its working folder has no data/), at about three times its speed (30 ms for
    // each 93 ms buffer).
    child_process start(const std::string &display, const temp_dir &io, const std::string &cwd = "")
    {
        process_options options;
        options.env = {"WINEPREFIX=" + prefix->path, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
                       "DISPLAY=" + display, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw",
                       "SDL_DISKAUDIODELAY=30"};
        options.unset = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
        options.cwd = cwd.empty() ? elsewhere : cwd;
        options.out = io.file("out");
        options.err = io.file("err");
        options.search_path = true;
        return child_process({"wine", show_folder + "/nuvdemo.exe"}, options);
    }
    image picture(int n) { return load_picture_file(show_folder + "/data/nuv00" + std::to_string(n) + ".nuv"); }
};

// The native show's screen while its opening picture stands: the music held back (SDL's disk
// output waits a second for each buffer), so the opening lasts minutes.
static image native_opening(const std::string &data_folder_parent, const image &opening)
{
    xvfb server("800x600x24");
    if (!server.ready)
        return {};
    show_process show({"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.display, "SDL_AUDIODRIVER=disk",
                       "SDL_DISKAUDIOFILE=/dev/null", "SDL_DISKAUDIODELAY=1000"},
                      data_folder_parent);
    image shot;
    wait_for([&] {
        shot = screenshot(server.display);
        return picture_match(shot, opening) > 0.999 || !show.running();
    });
    xdotool(server.display, "key Escape");
    show.wait_exit(patience_ms);
    return shot;
}

// Screens compared as the 16-bit screen holds them: Wine's GDI widens 5 and 6 bits to 8 by
// scaling (17 of 31 blue is 139), SDL 2 under the native show by repeating the top bits (140),
// so the same screen shows up to 1 apart in each channel.
static std::string screen_difference(const image &a, const image &b)
{
    if (a.w != b.w || a.h != b.h)
        return std::to_string(a.w) + "x" + std::to_string(a.h) + " against " + std::to_string(b.w) + "x" +
               std::to_string(b.h);
    long differing = 0;
    std::string first;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++)
            if (to_565(a.at(x, y)) != to_565(b.at(x, y)) && differing++ == 0) {
                char text[96];
                snprintf(text, sizeof text, "first at (%d, %d): %06x against %06x", x, y, a.at(x, y), b.at(x, y));
                first = text;
            }
    return differing ? std::to_string(differing) + " pixels differ, " + first : "";
}

// The test paces the show as the native end-to-end test does: it lets the music run on by two
// seconds (the disk output's file growing by that much), stops the show, takes a screenshot, and
// so on, so that no scene slips past between two screenshots however slow Wine is.
TEST_F(windows, show_starts_from_another_folder_shows_the_opening_as_natively_reaches_the_rings_and_ends_on_escape)
{
    image opening = picture(1);
    image native = native_opening(show_folder, opening);
    ASSERT_GT(picture_match(native, opening), 0.999) << "the native show's opening: " << describe(native);

    xvfb server("800x600x24");
    ASSERT_TRUE(server.ready);
    temp_dir io;
    child_process show = start(server.display, io);
    constexpr int bytes_a_second = 44100 * 4;
    image first_opening;
    bool rings_seen = false;
    std::string course;
    bool stepped_through = wait_for([&] {
        long next = file_size(audio_file) + 2 * bytes_a_second;
        show.signal(SIGCONT);
        bool stepped = wait_for([&] { return file_size(audio_file) >= next || !show.running(); });
        show.signal(SIGSTOP);
        image shot = screenshot(server.display);
        if (first_opening.w == 0 && picture_match(shot, opening) > 0.98)
            first_opening = shot;
        rings_seen = classify_effect(shot) == looks_rings;
        course += describe(shot) + " ";
        return rings_seen || !stepped || !show.running();
    }, 4 * patience_ms);
    show.signal(SIGCONT);
    ASSERT_TRUE(stepped_through && rings_seen)
        << "waited for the rings; seen: " << course << "; music handed out: " << file_size(audio_file) << " bytes"
        << (show.running() ? "" : "; the show ended with status " + std::to_string(show.status)) << "; "
        << read_bytes(io.file("out")) << read_bytes(io.file("err"));
    ASSERT_GT(first_opening.w, 0) << "the opening picture was never seen: " << course;
    EXPECT_EQ(screen_difference(first_opening, native), "") << "the opening under Wine against the native show's";

    ASSERT_TRUE(xdotool(server.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape; "
                                               << read_bytes(io.file("out")) << read_bytes(io.file("err"));
}

// Bad data as on Linux, a few cases of the native table: the show starts, shows what it can, and
// ends on Escape with status 0. The music missing: the opening picture stays (the position stays
// at 0). The opening picture garbage: the screen stays black until the first picture's cut. No
// data/ in the working folder nor beside the program: a black screen on the silent clock.
TEST_F(windows, bad_data_missing_music_garbage_picture_or_no_data_folder_still_plays_and_ends_on_escape)
{
    struct bad_case {
        const char *name;
        void (*damage)(const std::string &show_folder);
        int picture_awaited;  // 0: a black screen
    };
    const bad_case cases[] = {
        {"music missing", [](const std::string &folder) { fs::remove(folder + "/data/nuv000.nuv"); }, 1},
        {"opening picture garbage",
         [](const std::string &folder) { write_bytes(folder + "/data/nuv001.nuv", noise_bytes(65536, 7)); }, 2},
        {"no data folder", [](const std::string &folder) { fs::remove_all(folder + "/data"); }, 0},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(show_folder + "/data");
        copy_test_data(show_folder + "/data");
        image awaited = c.picture_awaited ? picture(c.picture_awaited) : image{};
        c.damage(show_folder);
        xvfb server("800x600x24");
        ASSERT_TRUE(server.ready);
        temp_dir io;
        child_process show = start(server.display, io, c.picture_awaited == 0 ? elsewhere : show_folder);
        image shot;
        bool seen = wait_for([&] {
            shot = screenshot(server.display);
            bool shown = c.picture_awaited ? picture_match(shot, awaited) > 0.98
                                           : shot.w == 800 && classify_effect(shot) == looks_black &&
                                                 !xdotool_output(server.display, "search --name nuvdemo").empty();
            return shown || !show.running();
        }) && show.running();
        EXPECT_TRUE(seen) << "waited for " << (c.picture_awaited ? "a picture" : "a black screen") << "; last seen "
                          << describe(shot) << "; " << read_bytes(io.file("out")) << read_bytes(io.file("err"));
        ASSERT_TRUE(xdotool(server.display, "key Escape"));
        EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
    }
}
