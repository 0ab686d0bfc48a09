// Whatever is put in data/, the show starts, goes on, and ends on Escape with status 0: each
// data file in turn missing, empty, truncated, random, of the other kind, a bitmap claiming
// absurd dimensions, or a directory; a picture whose header claims gigabytes, music that is a
// FIFO (ended by SIGTERM), music with a damaged stretch or 50 MB of random bytes inside (the
// music goes on as long as it is, no more, and nothing is printed). Its memory stays bounded
// throughout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/x11.h"

constexpr long music_bytes = 100L * 44100 * 4;  // the data set's music, as the disk driver writes it

enum damage { missing, empty, truncated, random_bytes, other_kind, absurd_size, directory, huge_header, fifo,
              damaged_mp3, random_inside_mp3 };
static const char *const damage_names[] = {"missing", "empty", "truncated", "random", "other_kind",
                                           "absurd_size", "directory", "huge_header", "fifo", "damaged_mp3",
                                           "random_inside_mp3"};

// What the viewer sees once the music has been handed out (or, without music, for good).
enum outcome {
    opening_stays,            // no music: position 0 keeps the opening picture
    trail_stays,              // the music cut to half: its clock stops in the trail's span
    rings_stay,               // no end picture: the rings' last frame stays
    rings_then_end_picture,   // a picture refused mid-show: the scenes after it come in turn
    end_picture_stays,
};
static const char *const outcome_names[] = {"opening_stays", "trail_stays", "rings_stay", "rings_then_end_picture",
                                            "end_picture_stays"};

struct bad_case {
    int file;  // n of data/nuv00n.nuv
    damage how;
    outcome seen;
};

// The show's peak resident memory so far, in MB.
static long peak_memory_mb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}
// The show peaks near 110 MB (its libraries, pictures and buffers); a header believed would ask
// for gigabytes. AddressSanitizer holds up to 256 MB of freed blocks back from reuse on top.
#ifdef __SANITIZE_ADDRESS__
constexpr long freed_blocks_held_mb = 256;
#else
constexpr long freed_blocks_held_mb = 0;
#endif
constexpr long memory_bound_mb = 400 + freed_blocks_held_mb;

static void put_le(std::string &bytes, size_t at, uint32_t value, int size)
{
    for (int k = 0; k < size; k++)
        bytes[at + k] = (char)((value >> (8 * k)) & 0xff);
}

// Returns a descriptor the test holds open for the length of the show, or -1.
static int damage_file(const std::string &data, const bad_case &c)
{
    std::string path = data + "/nuv00" + std::to_string(c.file) + ".nuv";
    std::string bytes = read_bytes(path);
    std::filesystem::remove(path);
    switch (c.how) {
    case missing:
        break;
    case empty:
        write_bytes(path, "");
        break;
    case truncated:
        write_bytes(path, bytes.substr(0, bytes.size() / 2));
        break;
    case random_bytes:
        write_bytes(path, noise_bytes(50000, 12345u + (uint32_t)c.file));
        break;
    case other_kind:
        write_bytes(path, read_bytes(data + (c.file == 0 ? "/nuv001.nuv" : "/nuv000.nuv")));
        break;
    case absurd_size:  // width and height of the bitmap's header, little-endian at 18 and 22
        for (int at : {18, 22})
            put_le(bytes, at, 1000000, 4);
        write_bytes(path, bytes);
        break;
    case directory:
        mkdir(path.c_str(), 0755);
        break;
    case huge_header:  // 5 KB claiming 30000 x 30000 at 32 bits: 3.6 GB were it believed
        bytes.resize(5000);
        put_le(bytes, 18, 30000, 4);
        put_le(bytes, 22, 30000, 4);
        put_le(bytes, 28, 32, 2);
        write_bytes(path, bytes);
        break;
    case fifo:  // with a writer that never writes: a reader would wait for ever
        mkfifo(path.c_str(), 0644);
        return open(path.c_str(), O_RDWR);
    case damaged_mp3:  // 200 KB of junk in the middle, as a damaged download has
        write_bytes(path, bytes.substr(0, bytes.size() / 2) + noise_bytes(200000, 777) + bytes.substr(bytes.size() / 2));
        break;
    case random_inside_mp3:  // chance frame headers all through it, which decode to loud noise
        write_bytes(path, bytes.substr(0, 20000) + noise_bytes(50000000, 4242) + bytes.substr(20000));
        break;
    }
    return -1;
}

// The music as handed out: silence before play, the music, then silence only, from a second
// after the music's length on (the damage skipped, a frame or two of it heard at most). Empty
// when so; else what was found.
static std::string music_ends_in_silence(const std::string &audio, show_process &show)
{
    constexpr long second = 44100 * 4;
    std::string bytes;
    size_t lead = 0;
    bool handed = wait_for([&] {
        bytes = read_bytes(audio);
        const int16_t *samples = (const int16_t *)bytes.data();
        for (lead = 0; lead < bytes.size() / 2 && samples[lead] == 0; lead++) {
        }
        lead = lead * 2 & ~(size_t)3;  // bytes, a whole frame
        return (long)bytes.size() >= (long)lead + music_bytes + 4 * second || !show.running();
    });
    if (!handed || !show.running())
        return "the music and four seconds more were not handed out; " + std::to_string(bytes.size()) + " bytes";
    const int16_t *samples = (const int16_t *)bytes.data();
    for (size_t at = lead + music_bytes + second; at + 1 < bytes.size(); at += 2)
        if (samples[at / 2] != 0)
            return "sound " + std::to_string((double)(at - lead) / second) + " s into the music";
    return "";
}

class bad_data : public ::testing::TestWithParam<bad_case> {};

// Each verdict waits for the state it expects to appear, then checks that it stays while the
// frame loop runs on.
TEST_P(bad_data, show_goes_on_and_escape_ends_it)
{
    const bad_case c = GetParam();
    temp_dir show_dir;
    std::string data = show_dir.file("data"), audio = show_dir.file("audio.raw");
    copy_test_data(data);
    image end_picture = load_picture_file(data + "/nuv004.nuv"), opening = load_picture_file(data + "/nuv001.nuv");
    bool mp3_inside = c.how == damaged_mp3 || c.how == random_inside_mp3;
    if (mp3_inside) {
        std::string head = read_bytes(data + "/nuv000.nuv").substr(0, 3);
        ASSERT_TRUE(head == "ID3" || (head.size() == 3 && (uint8_t)head[0] == 0xff)) << "the music is an MP3";
    }
    int held = damage_file(data, c);
    // A picture that stalled the loading would let the music run past the scene after it: so
    // that the rings' scene lasts seconds (3 s), the music runs at about 9 times its speed here.
    // So it does where the rings' last frame must stay (no end picture): at 46 times, a busy
    // machine can hold the loop for the rings' 0.6 s, and the timeline rightly goes past them unseen.
    bool rings_must_show = c.seen == rings_then_end_picture || c.seen == rings_stay;

    xvfb server("800x600x24");
    ASSERT_TRUE(server.ready);
    // Music at about 46 times its speed: the disk driver waits 2 ms for every 93 ms buffer
    // (10 ms where the rings must show).
    show_process show({"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.display, "SDL_AUDIODRIVER=disk",
                       "SDL_DISKAUDIOFILE=" + audio, rings_must_show ? "SDL_DISKAUDIODELAY=10" : "SDL_DISKAUDIODELAY=2"},
                      show_dir.path);
    image shot;
    auto shows = [&](const std::function<bool(const image &)> &wanted) {
        return wait_for([&] {
            shot = screenshot(server.display);
            return wanted(shot) || !show.running();
        }) && show.running();
    };
    auto is_opening = [&](const image &s) { return picture_match(s, opening) > 0.999; };
    auto is_end = [&](const image &s) { return picture_match(s, end_picture) > 0.999; };
    auto is_trail = [&](const image &s) { return classify_effect(s) == looks_trail; };

    auto is_rings = [](const image &s) { return classify_effect(s) == looks_rings; };
    if (c.seen == opening_stays) {
        ASSERT_TRUE(shows(is_opening)) << "waited for the opening picture; last seen " << describe(shot);
        EXPECT_EQ(keeps_showing(show, server.display, is_opening), "") << "position 0 keeps the opening picture";
    } else {
        if (c.seen == rings_then_end_picture) {
            ASSERT_TRUE(shows(is_rings)) << "waited for the rings after the refused picture; last seen " << describe(shot);
        }
        // The whole music handed out, so its clock is past its last scene or held at its end.
        ASSERT_TRUE(wait_for([&] { return file_size(audio) >= music_bytes || !show.running(); }) && show.running())
            << "waited for the music to be handed out; " << file_size(audio) << " of " << music_bytes << " bytes";
    }
    switch (c.seen) {
    case opening_stays:
        break;
    case trail_stays:
        ASSERT_TRUE(shows(is_trail)) << "waited for the trail; last seen " << describe(shot);
        break;
    case rings_stay: {
        ASSERT_TRUE(shows(is_rings)) << "waited for a rings frame; last seen " << describe(shot);
        ASSERT_EQ(keeps_showing(show, server.display, [](const image &) { return true; }), "");
        image last = screenshot(server.display);
        EXPECT_EQ(keeps_showing(show, server.display, [&](const image &s) { return s.rgb == last.rgb; }), "")
            << "the rings stop once the end scene has come";
        break;
    }
    case rings_then_end_picture:
    case end_picture_stays:
        ASSERT_TRUE(shows(is_end)) << "waited for the end picture; last seen " << describe(shot);
        EXPECT_EQ(keeps_showing(show, server.display, is_end), "");
        break;
    }

    if (c.how == random_inside_mp3) {
        std::string silent_after = music_ends_in_silence(audio, show);
        EXPECT_EQ(silent_after, "");
        std::istringstream printed(read_bytes(show.io.file("err")));
        std::string line, decoders;
        while (std::getline(printed, line))
            if (line.rfind("CRITICAL: ", 0) != 0)  // SDL's own warning of its disk output
                decoders += line + "\n";
        EXPECT_EQ(decoders, "") << "printed besides SDL's warning";
    }

    long peak_mb = peak_memory_mb(show.pid);
    EXPECT_GT(peak_mb, 0);
    EXPECT_LT(peak_mb, memory_bound_mb) << "peak resident memory in MB";

    if (c.how == fifo) {  // the display library turns SIGTERM into a close request
        ASSERT_EQ(kill(show.pid, SIGTERM), 0);
        EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after SIGTERM";
    } else {
        ASSERT_TRUE(xdotool(server.display, "key Escape"));
        EXPECT_EQ(show.wait_exit(patience_ms), 0) << "waited for the show to end after Escape";
    }
    if (held >= 0)
        close(held);
}

// Every damage of every file, and what the viewer then sees: broken music keeps the opening (but
// music cut to half, which plays to its cut, and an MP3 damaged inside, which plays past the
// damage); a broken end picture leaves the rings' last frame; any other broken picture is left out.
static outcome seen_after(int file, damage how)
{
    if (file == 0 && how == truncated)
        return trail_stays;
    if (file == 0 && how != damaged_mp3 && how != random_inside_mp3)
        return opening_stays;
    if (file == 4)
        return rings_stay;
    return how == huge_header ? rings_then_end_picture : end_picture_stays;
}

static std::vector<bad_case> all_cases(void)
{
    std::vector<bad_case> cases;
    for (int file = 0; file <= 4; file++)
        for (damage how : {missing, empty, truncated, random_bytes, other_kind, absurd_size, directory})
            if (!(file == 0 && how == absurd_size))
                cases.push_back({file, how, seen_after(file, how)});
    // A picture that comes mid-show; the music.
    for (auto [file, how] : {std::pair{3, huge_header}, std::pair{0, fifo}, std::pair{0, damaged_mp3},
                             std::pair{0, random_inside_mp3}})
        cases.push_back({file, how, seen_after(file, how)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(files, bad_data, ::testing::ValuesIn(all_cases()), [](const auto &info) {
    return "nuv00" + std::to_string(info.param.file) + "_" + damage_names[info.param.how] + "_" +
           outcome_names[info.param.seen];
});
