// Offline capture: renders the whole show, frame-perfect, and encodes it as it goes: each pass
// of the frame loop is one video frame, followed by the music of 1/fps s.
#include "capture/capture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/bands.h"
#include "capture/data_folder.h"
#include "capture/encoder.h"
#include "capture/output_file.h"
#include "capture/picture.h"
#include "capture/progress.h"
#include "capture/stop_requests.h"
#include "capture/writer.h"
#include "driver/display.h"
#include "driver/frame_loop.h"
#include "driver/show.h"
#include "media/data_files.h"
#include "media/data_root.h"
#include "media/music.h"
#include "platform/environment.h"
#include "sound/sound.h"

constexpr double end_picture_seconds = 5;  // shown after the music in a default capture

volatile int capture_stop_signal;

void start_capture_show(unsigned seed)
{
    set_environment("SDL_VIDEODRIVER", "dummy");
    set_environment("SDL12COMPAT_SYNC_TO_VBLANK", "0");  // off-screen: no display refresh to wait for
    set_environment("SDL_NO_SIGNAL_HANDLERS", "1");      // Ctrl-C stops the capture, not the show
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
    int64_t music_frames = sound_stream_length(music_stream);
    if (music_frames < 0)
        return -1;
    double music_seconds = (double)music_frames / sound_mix_rate();
    return (int64_t)((music_seconds + end_picture_seconds) * fps + 0.999999);
}

// Pictures the frame loop draws into, in turn; the writer reads each until it is written.
constexpr int picture_slots = 3;
static AVFrame *capture_pictures[picture_slots];
static std::vector<uint8_t> capture_last_screen;  // the screen's pixels when last drawn
static const capture_encoder *capture_output;      // chosen once, from the options

// True when the screen holds what it held when last drawn; else remembers it.
static bool screen_unchanged(void)
{
    size_t bytes = (size_t)screen->h * screen->pitch;
    const uint8_t *pixels = (const uint8_t *)screen->pixels;
    if (capture_last_screen.size() == bytes && memcmp(capture_last_screen.data(), pixels, bytes) == 0)
        return true;
    capture_last_screen.assign(pixels, pixels + bytes);
    return false;
}

static std::string write_frame(AVFrame *picture, int64_t n, bool repeat, const int16_t *audio, int64_t frames)
{
    std::string fault = capture_output->write_video(picture, n, repeat);
    return fault.empty() ? capture_output->write_audio(audio, frames) : fault;
}

// After the writer has stopped (abandon_output, or the end of run_capture).
static void close_picture(void)
{
    for (AVFrame *&picture : capture_pictures)
        av_frame_free(&picture);
    capture_last_screen = {};
    picture_close();
    bands_stop();
}

static void abandon_output(void)
{
    writer_stop();
    capture_output->abandon();
    close_picture();
}

static int failed(const std::string &error);

static int stopped(void)
{
    int request = capture_stop_signal;
    std::string fault = stop_request_fault(request, capture_output->output_name());
    if (!fault.empty())
        return failed(fault);
    progress_end();
    abandon_output();
    fprintf(stderr, "nuvcapture: stopped by %s; removed the unfinished %s\n", stop_request_name(request),
            capture_output->output_name().c_str());
    return 128 + request;
}

static int failed(const std::string &error)
{
    progress_end();
    abandon_output();
    fprintf(stderr, "nuvcapture: %s\n", error.c_str());
    return 1;
}

// Before any rendering: the encoders there, a data folder to read, the outputs' names free and
// their temporary files made. 0, or the exit status.
static int check_before_rendering(const capture_options &options)
{
    if (const char *missing = capture_output->missing(options)) {
        fprintf(stderr, "nuvcapture: the installed FFmpeg libraries have no %s encoder\n", missing);
        return 1;
    }
    std::string told, error;
    if (!data_folder_choose(options.data, &told, &error)) {
        fprintf(stderr, "nuvcapture: %s\n", error.c_str());
        return 1;
    }
    error = capture_output->claim(options);
    if (!error.empty()) {
        int status = failed(error);
        return output_name_refused ? 2 : status;
    }
    fprintf(stderr, "nuvcapture: data from %s\n", told.c_str());
    return 0;
}

// The pictures and the encoder ready, the writer started; the cause if not.
static std::string open_output(const capture_options &options)
{
    bands_start(machine_cores());
    for (AVFrame *&picture : capture_pictures)
        if (!(picture = picture_new(options)))
            return "out of memory";
    if (!picture_open(options))
        return "cannot scale to the size asked for";
    std::string error = capture_output->open(options);
    if (error.empty())
        writer_start(write_frame);
    return error;
}

int run_capture(const capture_options &asked)
{
    capture_options options = asked;
    capture_output = options.format == capture_raw ? &raw_pair_encoder : &media_encoder;
    if (int status = check_before_rendering(options))
        return status;
    start_capture_show(options.seed);
    int64_t total = options.seconds < 0 ? capture_default_frames(options.fps)
                                        : (int64_t)(options.seconds * options.fps + 0.5);
    if (total < 0)
        return failed("cannot read the music through to find its length (" + data_path(show_data_files[0]) + ")");
    std::string error = open_output(options);
    if (!error.empty())
        return failed(error);
    std::vector<int16_t> audio((size_t)2 * (sound_mix_rate() / options.fps + 1));
    progress_start(total);
    int64_t n = 0;
    int drawn = -1;  // the slot of the last picture drawn; the first frame always draws
    for (; n < total && !capture_stop_signal; n++) {
        capture_pass();
        int64_t frames = capture_audio(n, options.fps, audio.data());
        // A screen unchanged since the last picture hands the writer that picture again, as a
        // repeat but for the closing frames. A new picture goes to the slot
        // drawn longest ago, free once at most slots - 1 frames are unwritten.
        bool repeat = screen_unchanged();
        if (!repeat) {
            drawn = (drawn + 1) % picture_slots;
            if (!(error = writer_wait(picture_slots - 1)).empty())
                return failed(error);
            if (!picture_draw(options, capture_pictures[drawn]))
                return failed("out of memory");
        }
        if (!(error = writer_push(capture_pictures[drawn], n, repeat && n + encoder_closing_frames < total, audio.data(), frames)).empty())
            return failed(error);
        progress_update(n + 1);
    }
    stop_music();
    if (capture_stop_signal)
        return stopped();
    if (!(error = writer_stop()).empty())
        return failed(error);
    error = capture_output->finish();
    close_picture();
    progress_end();
    if (!error.empty()) {
        fprintf(stderr, "nuvcapture: %s\n", error.c_str());
        return 1;
    }
    fprintf(stderr, "nuvcapture: wrote %s: %lld frames at %d fps\n", capture_output->output_name().c_str(),
            (long long)n, options.fps);
    return 0;
}
