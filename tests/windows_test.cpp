// The Windows build as a Windows user runs it, under Wine: nuvdemo.exe unpacked beside its data
// in a folder whose name has a space and non-ASCII letters (or the release zip unpacked there),
// started from another folder, in a private Wine prefix on a private X server; its scenes in
// screenshots, held against the native show's, its music heard on a private PulseAudio's sink
// (Wine's sound goes there through its PulseAudio driver), and ended with real keys and the
// window manager's close.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "driver/scene_cuts.h"
#include "support/heard_music.h"
#include "support/pulse.h"
#include "support/window_close.h"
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
    // The music through SDL's disk output into the show's folder (where it moves, as its working
    // folder has no data/), at about three times its speed (30 ms for each 93 ms buffer).
    const std::vector<std::string> disk_music = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw",
                                                 "SDL_DISKAUDIODELAY=30"};
    // Wine's own chatter off, Mono and Gecko not asked for; `sound` says where the music goes
    // (SDL's own choice among its Windows outputs when it names no driver).
    child_process start(const std::string &display, const temp_dir &io, const std::string &cwd = "",
                        const std::vector<std::string> *sound = nullptr)
    {
        process_options options;
        options.env = {"WINEPREFIX=" + prefix->path, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
                       "DISPLAY=" + display};
        for (const std::string &setting : sound ? *sound : disk_music)
            options.env.push_back(setting);
        options.unset = {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "WAYLAND_DISPLAY", "PULSE_SERVER"};
        options.cwd = cwd.empty() ? elsewhere : cwd;
        options.out = io.file("out");
        options.err = io.file("err");
        options.search_path = true;
        return child_process({"wine", show_folder + "/nuvdemo.exe"}, options);
    }
    // Waits for the show's full-screen window under Wine (the process that owns it is Wine's
    // own, not the one started) and gives it the focus: through the window manager where one runs,
    // else straight from the X server; "" when it never came.
    std::string focused_show_window(const std::string &display, bool window_manager = true)
    {
        std::string window;
        wait_for([&] {
            std::istringstream found(xdotool_output(display, "search --onlyvisible --name nuvdemo"));
            window.clear();
            found >> window;
            if (window.empty())
                return false;
            if (!window_manager)
                return xdotool_output(display, "windowfocus --sync " + window + " getwindowfocus") == window + "\n";
            return xdotool_output(display, "windowactivate --sync " + window + " getactivewindow") == window + "\n";
        });
        return window;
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
// data/ in the working folder nor beside the program: a black screen on the silent clock. Started
// from a folder whose data/ holds none of the show's files, it plays its own folder's.
TEST_F(windows, bad_data_missing_music_garbage_picture_or_no_data_folder_still_plays_and_ends_on_escape)
{
    struct bad_case {
        const char *name;
        void (*damage)(const std::string &show_folder, const std::string &working_folder);
        bool from_elsewhere;
        int picture_awaited;  // 0: a black screen
    };
    const bad_case cases[] = {
        {"music missing", [](const std::string &folder, const std::string &) { fs::remove(folder + "/data/nuv000.nuv"); },
         false, 1},
        {"opening picture garbage",
         [](const std::string &folder, const std::string &) {
             write_bytes(folder + "/data/nuv001.nuv", noise_bytes(65536, 7));
         },
         false, 2},
        {"no data folder", [](const std::string &folder, const std::string &) { fs::remove_all(folder + "/data"); },
         true, 0},
        {"an empty data folder where it is started",
         [](const std::string &, const std::string &working) { fs::create_directories(working + "/data"); }, true, 1},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(show_folder + "/data");
        fs::remove_all(elsewhere + "/data");
        copy_test_data(show_folder + "/data");
        image awaited = c.picture_awaited ? picture(c.picture_awaited) : image{};
        c.damage(show_folder, elsewhere);
        xvfb server("800x600x24");
        ASSERT_TRUE(server.ready);
        temp_dir io;
        child_process show = start(server.display, io, c.from_elsewhere ? elsewhere : show_folder);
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

// Where the music is heard on the sink: found in the monitor's recording and playing on there for
// `seconds`. The recording is looked at twice a second (finding the music takes a while).
static bool music_heard(monitor_recording &recording, const std::vector<int16_t> &music, std::string &seen,
                        heard_map &map, double seconds = 2)
{
    auto next_look = std::chrono::steady_clock::now();
    return wait_for([&] {
        if (std::chrono::steady_clock::now() < next_look)
            return false;
        next_look += std::chrono::milliseconds(500);
        recording.lock();
        map = map_heard_music(recording, music);
        recording.unlock();
        int64_t playing = map.pieces.empty() ? 0 : map.recorded_frames - map.pieces[0].recorded;
        seen = std::to_string(map.recorded_frames) + " frames recorded, " +
               (map.pieces.empty() ? "no music found in them" : std::to_string(playing) + " of them from the music's start");
        return playing >= seconds * 44100;
    });
}
static bool music_heard(monitor_recording &recording, const std::vector<int16_t> &music, std::string &seen)
{
    heard_map map;
    return music_heard(recording, music, seen, map);
}

static void add_sample_format(pa_context *, const pa_sink_input_info *info, int eol, void *formats)
{
    char text[PA_SAMPLE_SPEC_SNPRINT_MAX];
    if (!eol && info)
        ((std::vector<std::string> *)formats)->push_back(pa_sample_spec_snprint(text, sizeof text, &info->sample_spec));
}

// The sample format of each stream that plays on the recording's server, as "s16le 2ch 44100Hz".
static std::vector<std::string> streams_playing(monitor_recording &recording)
{
    std::vector<std::string> formats;
    ask_sink_inputs(recording, add_sample_format, &formats);
    return formats;
}

// With a sound server, the music plays through WASAPI and Wine's PulseAudio driver as the show's
// own 16-bit frames (SDL 1.2's DirectSound, which Wine mixes in 32-bit floats, would hand the
// server float32le): the music is heard on the server's sink, and the first picture comes on that
// clock, as the music reaches its cut.
TEST_F(windows, music_is_heard_through_wasapi_on_the_sound_servers_sink_and_the_first_picture_follows_it)
{
    pulse_server server;
    if (server.missing)
        GTEST_SKIP() << server.error;
    ASSERT_FALSE(server.server.empty()) << server.error;
    std::vector<int16_t> music = decoded_music(show_folder + "/data/nuv000.nuv");
    ASSERT_FALSE(music.empty());
    monitor_recording recording;
    ASSERT_TRUE(recording.start(server)) << recording.error;
    xvfb display("800x600x24");
    ASSERT_TRUE(display.ready);
    temp_dir io;
    const std::vector<std::string> pulse = {"PULSE_SERVER=" + server.server};
    child_process show = start(display.display, io, "", &pulse);
    std::string heard;
    EXPECT_TRUE(music_heard(recording, music, heard) && show.running())
        << "waited for the music on the sink's monitor: " << heard << "; " << read_bytes(io.file("err"));
    EXPECT_EQ(streams_playing(recording), std::vector<std::string>{"s16le 2ch 44100Hz"});
    image first = picture(2), shot;
    EXPECT_TRUE(wait_for([&] { return picture_match(shot = screenshot(display.display), first) > 0.98 || !show.running(); }))
        << "waited for the first picture; last seen " << describe(shot);
    ASSERT_TRUE(xdotool(display.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
}

// PULSE_SERVER names a link to a server's folder, turned to the next server's: a server that
// comes back at the same address.
struct server_link {
    std::string path;
    bool point_at(const pulse_server &server)
    {
        std::error_code failed;
        fs::remove(path + ".new", failed);
        fs::create_directory_symlink(server.home.path, path + ".new", failed);
        if (!failed)
            fs::rename(path + ".new", path, failed);
        return !failed;
    }
    std::string address() const { return "unix:" + path + "/native"; }
};

// The music frame that the recording first plays: the map's first piece has where music frame 0
// would have been recorded.
static int64_t music_frame_back(monitor_recording &recording, const heard_map &map)
{
    recording.lock();
    auto sound = std::find_if(recording.samples.begin(), recording.samples.end(), [](int16_t s) { return s != 0; });
    int64_t first_sound = (int64_t)(sound - recording.samples.begin()) / 2;
    recording.unlock();
    return map.pieces.empty() ? -1 : first_sound - map.pieces[0].recorded;
}

// The sound server killed while the music plays: WASAPI's output is lost, the show goes on on the
// silent clock (the first picture comes at its cut with no server), and once a server answers at
// the same address the music comes back on it from where the silent clock has got to.
TEST_F(windows, sound_server_gone_the_show_goes_on_silently_and_the_music_comes_back_with_the_server)
{
    auto first = std::make_unique<pulse_server>();
    if (first->missing)
        GTEST_SKIP() << first->error;
    ASSERT_FALSE(first->server.empty()) << first->error;
    server_link link{dir.file("pulse")};
    ASSERT_TRUE(link.point_at(*first));
    std::vector<int16_t> music = decoded_music(show_folder + "/data/nuv000.nuv");
    auto before = std::make_unique<monitor_recording>();
    ASSERT_TRUE(before->start(*first)) << before->error;
    xvfb display("800x600x24");
    ASSERT_TRUE(display.ready);
    temp_dir io;
    const std::vector<std::string> pulse = {"PULSE_SERVER=" + link.address()};
    child_process show = start(display.display, io, "", &pulse);
    std::string heard;
    heard_map map;
    ASSERT_TRUE(music_heard(*before, music, heard, map, 1) && show.running())
        << "waited for the music on the first server: " << heard << "; " << read_bytes(io.file("err"));

    kill(first->pid, SIGKILL);
    before.reset();
    first.reset();
    image cut = picture(2), shot;
    EXPECT_TRUE(wait_for([&] { return picture_match(shot = screenshot(display.display), cut) > 0.98 || !show.running(); }) &&
                show.running())
        << "waited for the first picture with no server; last seen " << describe(shot);

    pulse_server second;
    ASSERT_FALSE(second.server.empty()) << second.error;
    monitor_recording after;
    ASSERT_TRUE(after.start(second)) << after.error;
    ASSERT_TRUE(link.point_at(second));
    EXPECT_TRUE(music_heard(after, music, heard, map, 1) && show.running())
        << "waited for the music to come back on the second server: " << heard << "; " << read_bytes(io.file("err"));
    EXPECT_GE(music_frame_back(after, map), (int64_t)first_picture_after * 44100 / 1000)
        << "the music came back from before the first picture's cut, which the silent clock had passed";
    ASSERT_TRUE(xdotool(display.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
}

// The window manager's close and Alt+F4 each end the show with status 0, once its opening picture
// is up: Alt+F4 with a window manager, which takes the keys as its own close, and without one, where
// the show is handed the keys as on Windows. A key can be lost on a loaded machine before it
// reaches the window: each is sent again until the show ends.
TEST_F(windows, closing_the_window_or_alt_f4_ends_the_show_with_status_0)
{
    struct close_case {
        const char *name;
        bool window_manager;
        bool (*close)(const std::string &display, const std::string &window);
    };
    auto alt_f4 = [](const std::string &display, const std::string &) { return xdotool(display, "key alt+F4"); };
    const close_case cases[] = {
        {"the window manager's close", true, ask_window_manager_to_close},
        {"Alt+F4 taken by the window manager", true, alt_f4},
        {"Alt+F4 handed to the show, no window manager", false, alt_f4},
    };
    for (const close_case &c : cases) {
        SCOPED_TRACE(c.name);
        xvfb display("800x600x24", c.window_manager);
        ASSERT_TRUE(display.ready);
        temp_dir io;
        child_process show = start(display.display, io);
        image opening = picture(1), shot;
        ASSERT_TRUE(wait_for([&] { return picture_match(shot = screenshot(display.display), opening) > 0.98 || !show.running(); }) &&
                    show.running())
            << "waited for the opening picture; last seen " << describe(shot);
        std::string window = focused_show_window(display.display, c.window_manager);
        ASSERT_FALSE(window.empty()) << "waited for the show's window to have the focus";
        int sent = 0;
        auto next = std::chrono::steady_clock::now();
        EXPECT_TRUE(wait_for([&] {
            if (std::chrono::steady_clock::now() >= next) {
                sent += c.close(display.display, window) ? 1 : 0;
                next += std::chrono::seconds(2);
            }
            return !show.running();
        })) << "waited for the show to end; sent " << sent << " times";
        EXPECT_EQ(show.wait_exit(patience_ms), 0) << read_bytes(io.file("err"));
    }
}

// No sound device (no sound server answers, and Wine's sound drivers are off): neither WASAPI nor
// SDL 1.2 opens an output, and the show plays on the silent clock, as on Linux: the first picture comes at its cut.
TEST_F(windows, no_sound_device_plays_on_the_silent_clock)
{
    xvfb display("800x600x24");
    ASSERT_TRUE(display.ready);
    temp_dir io;
    const std::vector<std::string> no_device = {
        "PULSE_SERVER=unix:" + dir.file("no-server"),
        "WINEDLLOVERRIDES=mscoree,mshtml=,winepulse.drv,winealsa.drv,wineoss.drv=d"};
    child_process show = start(display.display, io, "", &no_device);
    image first = picture(2), shot;
    EXPECT_TRUE(wait_for([&] { return picture_match(shot = screenshot(display.display), first) > 0.98 || !show.running(); }) &&
                show.running())
        << "waited for the first picture on the silent clock; last seen " << describe(shot) << "; "
        << read_bytes(io.file("err"));
    ASSERT_TRUE(xdotool(display.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
}

// The release zip (scripts/package.sh windows) unpacked into the folder whose name has a space and
// non-ASCII letters, as a user unpacks it: the show in it starts from elsewhere, shows its opening
// picture, plays its music on the sink, and ends on Escape with status 0.
TEST_F(windows, release_zip_unpacked_into_a_folder_with_a_space_and_accents_plays)
{
    std::string zip;
    if (fs::is_directory(DIST_DIR))
        for (const auto &entry : fs::directory_iterator(DIST_DIR))
            if (entry.path().filename().string().ends_with("-windows-x64.zip"))
                zip = entry.path();
    if (zip.empty())
        GTEST_SKIP() << "no release zip in " DIST_DIR " (scripts/package.sh windows makes it)";
    pulse_server server;
    if (server.missing)
        GTEST_SKIP() << server.error;
    ASSERT_FALSE(server.server.empty()) << server.error;
    fs::remove_all(show_folder);
    fs::create_directories(show_folder);
    run_result unpacked = run_program({"/usr/bin/unzip", "-q", zip, "-d", show_folder}, {}, "");
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    // The zip holds one folder: its content goes where the user unpacked it.
    for (const auto &top : fs::directory_iterator(show_folder))
        for (const auto &entry : fs::directory_iterator(top.path()))
            fs::rename(entry.path(), show_folder + "/" + entry.path().filename().string());
    ASSERT_TRUE(fs::exists(show_folder + "/nuvdemo.exe") && fs::exists(show_folder + "/data/nuv000.nuv"));
    std::vector<int16_t> music = decoded_music(show_folder + "/data/nuv000.nuv");
    monitor_recording recording;
    ASSERT_TRUE(recording.start(server)) << recording.error;
    xvfb display("800x600x24");
    ASSERT_TRUE(display.ready);
    temp_dir io;
    const std::vector<std::string> pulse = {"PULSE_SERVER=" + server.server};
    child_process show = start(display.display, io, "", &pulse);
    image opening = picture(1), shot;
    EXPECT_TRUE(wait_for([&] { return picture_match(shot = screenshot(display.display), opening) > 0.98 || !show.running(); }))
        << "waited for the opening picture; last seen " << describe(shot);
    std::string heard;
    EXPECT_TRUE(music_heard(recording, music, heard)) << "waited for the music on the sink's monitor: " << heard;
    ASSERT_TRUE(xdotool(display.display, "key Escape"));
    EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
}
