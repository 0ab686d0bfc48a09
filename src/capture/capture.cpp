// Offline capture: renders the whole show to YUV4MPEG2 video and WAV audio of the same span,
// frame-perfect: each pass of the frame loop is one video frame.
#include "capture/capture.h"

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/y4m.h"
#include "driver/display.h"
#include "driver/frame_loop.h"
#include "driver/show.h"
#include "media/music.h"
#include "sound/sound.h"

constexpr double end_picture_seconds = 5;  // shown after the music in a default capture

void start_capture_show(unsigned seed)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL12COMPAT_SYNC_TO_VBLANK", "0", 1);  // off-screen: no display refresh to wait for
    sound_use_virtual_clock();
    start_show_seeded(seed);
    begin_frame_loop();
}

void capture_pass(void) { frame_pass(); }

int64_t capture_audio(int64_t n, int fps, int16_t *stereo)
{
    int64_t frames = sound_virtual_frames_at(n + 1, fps) - sound_virtual_frames_at(n, fps);
    sound_stream_read(music_stream, stereo, frames);
    return frames;
}

int64_t capture_default_frames(int fps)
{
    double music_seconds = (double)sound_stream_length(music_stream) / sound_mix_rate();
    return (int64_t)((music_seconds + end_picture_seconds) * fps + 0.999999);
}

static void show_progress(int64_t done, int64_t total, double elapsed)
{
    constexpr int width = 30;
    char bar[width + 1];
    int filled = total ? (int)(done * width / total) : width;
    for (int i = 0; i < width; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    fprintf(stderr, "\r[%s] %lld/%lld frames  %.1f fps", bar, (long long)done, (long long)total,
            elapsed > 0 ? (double)done / elapsed : 0.0);
}

struct capture_files {
    std::string video_path, audio_path, video_part, audio_part;
    FILE *video = nullptr;
    SNDFILE *audio = nullptr;
};

static bool fail(capture_files &files, const std::string &what)
{
    fprintf(stderr, "\nnuvcapture: %s\n", what.c_str());
    if (files.video)
        fclose(files.video);
    if (files.audio)
        sf_close(files.audio);
    remove(files.video_part.c_str());
    remove(files.audio_part.c_str());
    return false;
}

static bool open_outputs(capture_files &files, const capture_options &options)
{
    files.video_path = options.output + ".y4m";
    files.audio_path = options.output + ".wav";
    files.video_part = files.video_path + ".part";
    files.audio_part = files.audio_path + ".part";
    files.video = fopen(files.video_part.c_str(), "wb");
    if (!files.video)
        return fail(files, "cannot write " + files.video_path + ": " + strerror(errno));
    SF_INFO info = {};
    info.samplerate = sound_mix_rate();
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    files.audio = sf_open(files.audio_part.c_str(), SFM_WRITE, &info);
    if (!files.audio)
        return fail(files, "cannot write " + files.audio_path + ": " + sf_strerror(nullptr));
    if (!write_y4m_header(files.video, screen->w, screen->h, options.fps))
        return fail(files, "cannot write " + files.video_path);
    return true;
}

static bool close_outputs(capture_files &files)
{
    bool video_ok = fclose(files.video) == 0;
    files.video = nullptr;
    bool audio_ok = sf_close(files.audio) == 0;
    files.audio = nullptr;
    if (!video_ok || !audio_ok)
        return fail(files, "cannot finish " + files.video_path + " and " + files.audio_path);
    if (rename(files.video_part.c_str(), files.video_path.c_str()) != 0 ||
        rename(files.audio_part.c_str(), files.audio_path.c_str()) != 0)
        return fail(files, "cannot name the output " + files.video_path + ": " + strerror(errno));
    return true;
}

// ffmpeg is run directly, with the paths as arguments, never through a shell.
static int mux_mp4(const capture_options &options)
{
    std::string video = options.output + ".y4m", audio = options.output + ".wav", mp4 = options.output + ".mp4";
    pid_t pid = fork();
    if (pid == 0) {
        execlp("ffmpeg", "ffmpeg", "-y", "-loglevel", "error", "-i", video.c_str(), "-i", audio.c_str(),
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", mp4.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        fprintf(stderr, "nuvcapture: ffmpeg is not installed; %s and %s are kept\n", video.c_str(), audio.c_str());
        return 0;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "nuvcapture: ffmpeg could not make %s\n", mp4.c_str());
        return 1;
    }
    return 0;
}

int run_capture(const capture_options &options)
{
    start_capture_show(options.seed);
    int64_t total = options.seconds < 0 ? capture_default_frames(options.fps)
                                        : (int64_t)(options.seconds * options.fps + 0.5);
    capture_files files;
    if (!open_outputs(files, options))
        return 1;
    yuv_frame frame;
    std::vector<int16_t> audio((size_t)2 * (sound_mix_rate() / options.fps + 1));
    auto started = std::chrono::steady_clock::now();
    for (int64_t n = 0; n < total; n++) {
        capture_pass();
        screen_to_yuv(screen, &frame);
        int64_t frames = capture_audio(n, options.fps, audio.data());
        if (!write_y4m_frame(files.video, frame) || sf_writef_short(files.audio, audio.data(), frames) != frames) {
            fail(files, "cannot write " + files.video_path + ": " + strerror(errno));
            return 1;
        }
        if (n % 30 == 29 || n + 1 == total)
            show_progress(n + 1, total,
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    fputc('\n', stderr);
    stop_music();
    if (!close_outputs(files))
        return 1;
    return options.mp4 ? mux_mp4(options) : 0;
}
