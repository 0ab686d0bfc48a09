// Media encoder: video and music encoded as they are captured and muxed into one file, in the
// order of FFmpeg's own muxing example: streams, encoders opened, header, packets, trailer.
// MP4: H.264 yuv420p with AAC, the index up front for streaming. MKV: H.264 lossless in RGB
// with FLAC, the same bytes run to run on one machine.
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/bands.h"
#include "capture/encoder.h"
#include "capture/output_file.h"
#include "capture/output_folder.h"
#include "sound/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

constexpr int64_t aac_bit_rate = 192000;

static output_file media_file;
static int media_fd = -1;  // the temporary file, claimed, until the libraries take it
static AVFormatContext *media_output;
static AVCodecContext *media_video, *media_audio;
static AVStream *media_video_stream, *media_audio_stream;
static AVFrame *media_audio_frame;
static AVPacket *media_packet;
static bool media_refines;     // lossy: a picture that stands is coded once more, finer
static bool media_leaves_out;  // the MP4 of variable rate (--vfr): repeats are not coded
static bool media_refined;  // the picture standing has had its refinement
static std::vector<int16_t> media_audio_pending;  // interleaved stereo not yet a whole encoder frame
static int64_t media_audio_pts;                   // samples sent to the encoder

// The master's x264 preset: the fastest, as it is. At qp 0 entropy coding is most of the work and
// a repeated screen skips every block whatever the preset (bench/README.md, "H.264 settings").
const char *const lossless_preset = "ultrafast";

// The MP4's H.264 settings by the frame's height: the last row whose least height the frame
// reaches. Each crf keeps the rings' and the trail's PSNR at or above what superfast crf 19 gave,
// at a third to a half of its CPU time (bench/capture_settings_bench.cpp; figures in
// bench/README.md, "H.264 settings"). Adaptive quantisation is on at a strength too small to move
// the quantisers: FFmpeg's x264 wrapper applies a region of interest, the refinement of a
// standing picture, only with it on.
struct h264_setting {
    int least_height;
    const char *preset, *crf, *params;
};
constexpr const char *h264_refinable = "aq-mode=1:aq-strength=0.01";
static const h264_setting h264_by_height[] = {
    {0, "ultrafast", "19", h264_refinable},
    {720, "ultrafast", "23", h264_refinable},
    {1440, "ultrafast", "21", h264_refinable},
};

static h264_setting h264_for(const capture_options &options)
{
    h264_setting chosen = h264_by_height[0];
    for (const h264_setting &row : h264_by_height)
        if (options.height >= row.least_height)
            chosen = row;
    if (!options.h264_preset.empty())
        chosen.preset = options.h264_preset.c_str();
    if (!options.h264_crf.empty())
        chosen.crf = options.h264_crf.c_str();
    if (!options.h264_params.empty())
        chosen.params = options.h264_params.c_str();
    return chosen;
}

// x264 holds about three and a half frames of the output's size for each thread it codes with
// (measured with ultrafast: 158 MB a thread at 7680x4320, 43 MB at 2160p), and its own choice is
// 1.5 threads a core: at 7680x4320 on 15 cores, 3.96 GB. Its threads are bounded so that they hold
// at most encoder_memory; where its own choice stays within, it is left to it.
constexpr double x264_frames_a_thread = 3.5;
constexpr double encoder_memory = 1024.0 * 1024 * 1024;  // bytes

static int h264_threads(const capture_options &options)
{
    double frame_bytes = (double)options.width * options.height * 1.5;  // 4:2:0, 8 bits
    int most = (int)(encoder_memory / (x264_frames_a_thread * frame_bytes));
    int own = machine_cores() * 3 / 2;
    return most >= own ? 0 : most > 1 ? most : 1;  // 0: the encoder's own choice
}

static const char *video_encoder_name(capture_format format) { return format == capture_mp4 ? "libx264" : "libx264rgb"; }
static const char *audio_encoder_name(capture_format format) { return format == capture_mp4 ? "aac" : "flac"; }

static const char *media_missing(const capture_options &options)
{
    if (!avcodec_find_encoder_by_name(video_encoder_name(options.format)))
        return video_encoder_name(options.format);
    if (!avcodec_find_encoder_by_name(audio_encoder_name(options.format)))
        return audio_encoder_name(options.format);
    return nullptr;
}

// What was being done, and the libraries' text for their error code.
static std::string fault(const std::string &what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    return what + ": " + text;
}

static std::string cannot_write(int code) { return fault("cannot write " + media_file.path, code); }

// Studio-range YUV with the matrix of the conversion: BT.709 for HD frames, else BT.601.
static void tag_video(AVCodecContext *c, const capture_options &options)
{
    if (options.format == capture_mkv) {
        c->color_range = AVCOL_RANGE_JPEG;
        c->colorspace = AVCOL_SPC_RGB;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
        return;
    }
    bool hd = capture_frame_is_hd(options);
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    c->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    c->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    bool own_conversion = options.width == 800 && options.height == 600;  // chroma of whole 2x2 blocks
    c->chroma_sample_location = own_conversion ? AVCHROMA_LOC_CENTER : AVCHROMA_LOC_UNSPECIFIED;
}

static AVCodecContext *new_encoder(const char *name, AVStream **stream)
{
    *stream = avformat_new_stream(media_output, nullptr);
    AVCodecContext *c = avcodec_alloc_context3(avcodec_find_encoder_by_name(name));
    if (c && (media_output->oformat->flags & AVFMT_GLOBALHEADER))
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return c;
}

static void set_h264_settings(AVCodecContext *c, const capture_options &options)
{
    if (options.format == capture_mp4) {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        h264_setting chosen = h264_for(options);
        av_opt_set(c->priv_data, "preset", chosen.preset, 0);
        av_opt_set(c->priv_data, "crf", chosen.crf, 0);
        if (*chosen.params)
            av_opt_set(c->priv_data, "x264-params", chosen.params, 0);
        av_opt_set(c->priv_data, "profile", "high", 0);
    } else {
        c->pix_fmt = AV_PIX_FMT_0RGB32;  // libx264rgb's BGR0 on this little-endian machine
        c->flags |= AV_CODEC_FLAG_BITEXACT;
        av_opt_set(c->priv_data, "preset", lossless_preset, 0);
        av_opt_set(c->priv_data, "qp", "0", 0);  // lossless: every pixel decodes as it was
    }
}

static std::string open_video(const capture_options &options)
{
    AVCodecContext *c = media_video = new_encoder(video_encoder_name(options.format), &media_video_stream);
    if (!media_video_stream || !c)
        return fault("cannot set up the video encoder", AVERROR(ENOMEM));
    c->width = options.width;
    c->height = options.height;
    c->time_base = AVRational{1, options.fps};
    c->framerate = AVRational{options.fps, 1};
    c->thread_count = h264_threads(options);
    c->gop_size = 2 * options.fps;  // a key frame every 2 s for seeking
    tag_video(c, options);
    set_h264_settings(c, options);
    int code = avcodec_open2(c, nullptr, nullptr);
    if (code < 0)
        return fault(std::string("cannot open the ") + video_encoder_name(options.format) + " encoder", code);
    media_video_stream->time_base = c->time_base;
    media_video_stream->avg_frame_rate = c->framerate;
    code = avcodec_parameters_from_context(media_video_stream->codecpar, c);
    return code >= 0 ? "" : fault("cannot set up the video stream", code);
}

static std::string open_audio(const capture_options &options)
{
    AVCodecContext *c = media_audio = new_encoder(audio_encoder_name(options.format), &media_audio_stream);
    if (!media_audio_stream || !c)
        return fault("cannot set up the audio encoder", AVERROR(ENOMEM));
    c->sample_rate = sound_mix_rate();
    c->time_base = AVRational{1, c->sample_rate};
    av_channel_layout_default(&c->ch_layout, 2);
    if (options.format == capture_mp4) {
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->bit_rate = aac_bit_rate;
    } else {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->flags |= AV_CODEC_FLAG_BITEXACT;
    }
    int code = avcodec_open2(c, nullptr, nullptr);
    if (code < 0)
        return fault(std::string("cannot open the ") + audio_encoder_name(options.format) + " encoder", code);
    media_audio_stream->time_base = c->time_base;
    code = avcodec_parameters_from_context(media_audio_stream->codecpar, c);
    if (code < 0)
        return fault("cannot set up the audio stream", code);
    media_audio_frame = av_frame_alloc();
    if (!media_audio_frame)
        return fault("cannot set up the audio stream", AVERROR(ENOMEM));
    media_audio_frame->format = c->sample_fmt;
    media_audio_frame->sample_rate = c->sample_rate;
    media_audio_frame->nb_samples = c->frame_size;
    av_channel_layout_copy(&media_audio_frame->ch_layout, &c->ch_layout);
    code = av_frame_get_buffer(media_audio_frame, 0);
    return code >= 0 ? "" : fault("cannot set up the audio stream", code);
}

static std::string media_claim(const capture_options &options)
{
    std::string error;
    media_fd = output_claim(&media_file, options.output + (options.format == capture_mp4 ? ".mp4" : ".mkv"),
                            options.overwrite, &error);
    return error;
}

// The libraries write and read the output through descriptors of ours, never by its name: the
// folder may have moved. Each context owns its descriptor; the MP4's second pass (faststart)
// reads the file through one of its own.
constexpr int io_buffer_bytes = 1 << 16;

static int io_fd(void *opaque) { return (int)(intptr_t)opaque; }

static int io_read(void *opaque, uint8_t *bytes, int size)
{
    int64_t done = file_read(io_fd(opaque), bytes, (size_t)size);
    return done > 0 ? (int)done : done == 0 ? AVERROR_EOF : AVERROR(errno);
}

static int io_write(void *opaque, uint8_t *bytes, int size)
{
    for (int left = size; left > 0;) {
        int64_t done = file_write(io_fd(opaque), bytes + (size - left), (size_t)left);
        if (done < 0)
            return AVERROR(errno);
        left -= (int)done;
    }
    return size;
}

static int64_t io_seek(void *opaque, int64_t offset, int whence)
{
    int fd = io_fd(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        int64_t here = file_seek(fd, 0, SEEK_CUR), end = file_seek(fd, 0, SEEK_END);
        return here < 0 || end < 0 || file_seek(fd, here, SEEK_SET) < 0 ? AVERROR(errno) : end;
    }
    int64_t at = file_seek(fd, offset, whence);
    return at < 0 ? AVERROR(errno) : at;
}

// A context on fd, which it owns from here on (closed even when this fails); null if out of memory.
static AVIOContext *io_on(int fd, bool writing)
{
    uint8_t *buffer = (uint8_t *)av_malloc(io_buffer_bytes);
    AVIOContext *io = buffer ? avio_alloc_context(buffer, io_buffer_bytes, writing, (void *)(intptr_t)fd, io_read,
                                                  writing ? io_write : nullptr, io_seek)
                             : nullptr;
    if (!io) {
        av_free(buffer);
        file_close(fd);
    }
    return io;
}

// Writes what is buffered and closes; 0, or the first error code.
static int io_close(AVIOContext **io)
{
    if (!*io)
        return 0;
    if ((*io)->write_flag)
        avio_flush(*io);
    int code = (*io)->error;
    if (file_close(io_fd((*io)->opaque)) != 0 && code >= 0)
        code = AVERROR(errno);
    av_freep(&(*io)->buffer);
    avio_context_free(io);
    return code;
}

static int media_io_open(AVFormatContext *, AVIOContext **io, const char *, int flags, AVDictionary **)
{
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);  // one output file, given to the libraries already
    int fd = output_reopen(&media_file);
    if (fd < 0)
        return AVERROR(errno);
    *io = io_on(fd, false);
    return *io ? 0 : AVERROR(ENOMEM);
}

static int media_io_close(AVFormatContext *, AVIOContext *io) { return io_close(&io); }

static std::string media_open(const capture_options &options)
{
    const char *muxer = options.format == capture_mp4 ? "mp4" : "matroska";
    av_log_set_level(AV_LOG_ERROR);  // the libraries' own chatter would break the progress line
    media_audio_pending.clear();
    media_audio_pts = 0;
    media_refines = options.format == capture_mp4;
    media_leaves_out = options.format == capture_mp4 && options.variable_rate;
    media_refined = false;
    int code = avformat_alloc_output_context2(&media_output, nullptr, muxer, media_file.path.c_str());
    if (code < 0)
        return cannot_write(code);
    media_output->pb = io_on(media_fd, true);
    media_fd = -1;
    if (!media_output->pb)
        return cannot_write(AVERROR(ENOMEM));
    media_output->io_open = media_io_open;
    media_output->io_close2 = media_io_close;
    if (options.format == capture_mkv)
        media_output->flags |= AVFMT_FLAG_BITEXACT;  // no random ids or dates: the same bytes each run
    std::string error = open_video(options);
    if (error.empty())
        error = open_audio(options);
    if (!error.empty())
        return error;
    media_packet = av_packet_alloc();
    if (!media_packet)
        return cannot_write(AVERROR(ENOMEM));
    AVDictionary *settings = nullptr;
    if (options.format == capture_mp4)
        av_dict_set(&settings, "movflags", "+faststart", 0);  // the index before the media
    code = avformat_write_header(media_output, &settings);
    av_dict_free(&settings);
    return code >= 0 ? "" : cannot_write(code);
}

// Sends a frame (null: the end) and writes every packet the encoder has ready; 0, or the
// libraries' error code.
static int encode(AVCodecContext *c, AVStream *stream, AVFrame *frame)
{
    int code = avcodec_send_frame(c, frame);
    while (code >= 0) {
        code = avcodec_receive_packet(c, media_packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return 0;
        if (code < 0)
            break;
        av_packet_rescale_ts(media_packet, c->time_base, stream->time_base);
        media_packet->stream_index = stream->index;
        code = av_interleaved_write_frame(media_output, media_packet);
    }
    return code;
}

// x264 with B-frames dates its first packets back by as many frames as it holds for reordering
// (two at most); these are always coded, so that the dating back stays two frames of 1/fps.
constexpr int64_t media_lead_frames = 3;
// A picture that stands is coded once more, in its first repeat, this much finer (in x264's
// quantiser steps, of 51): what x264 would otherwise refine over many repeats, in one frame.
constexpr int media_refine_steps = 16;

// Marks the whole frame to be coded media_refine_steps finer; false if out of memory.
static bool mark_refinement(AVFrame *frame)
{
    AVFrameSideData *side =
        av_frame_new_side_data(frame, AV_FRAME_DATA_REGIONS_OF_INTEREST, sizeof(AVRegionOfInterest));
    if (!side)
        return false;
    AVRegionOfInterest *whole = (AVRegionOfInterest *)side->data;
    *whole = AVRegionOfInterest{sizeof *whole, 0, frame->height, 0, frame->width,
                                AVRational{-media_refine_steps, 51}};
    return true;
}

// Every frame is coded, at its own frame number in 1/fps, so that a file of constant rate puts
// each in its own slot whatever its container's clock (Matroska's is 1 ms); x264 codes a repeat
// as skipped blocks. The MP4 codes a picture's first repeat finer; the lossless master, exact
// already, never. With --vfr the MP4 leaves the other repeats out: the frame before runs on to
// the next frame coded, and the closing frames end the file.
static std::string media_write_video(AVFrame *frame, int64_t n, bool repeat)
{
    bool refine = false, past_lead = !media_leaves_out || n >= media_lead_frames;
    if (!repeat) {
        media_refined = false;
    } else if (media_refines && !media_refined && past_lead) {
        if (!mark_refinement(frame))
            return cannot_write(AVERROR(ENOMEM));
        refine = media_refined = true;
    } else if (media_leaves_out && past_lead) {
        return "";
    }
    frame->pts = n;
    int code = encode(media_video, media_video_stream, frame);
    if (refine)
        av_frame_remove_side_data(frame, AV_FRAME_DATA_REGIONS_OF_INTEREST);
    return code < 0 ? cannot_write(code) : "";
}

// The first samples pending, as one encoder frame of that many samples; 0, or the error code.
static int send_audio(int samples)
{
    int code = av_frame_make_writable(media_audio_frame);
    if (code < 0)
        return code;
    media_audio_frame->nb_samples = samples;
    const int16_t *in = media_audio_pending.data();
    if (media_audio->sample_fmt == AV_SAMPLE_FMT_S16) {
        memcpy(media_audio_frame->data[0], in, (size_t)samples * 4);
    } else {
        float *left = (float *)media_audio_frame->data[0], *right = (float *)media_audio_frame->data[1];
        for (int i = 0; i < samples; i++) {
            left[i] = (float)in[2 * i] / 32768.0f;
            right[i] = (float)in[2 * i + 1] / 32768.0f;
        }
    }
    media_audio_frame->pts = media_audio_pts;
    media_audio_pts += samples;
    media_audio_pending.erase(media_audio_pending.begin(), media_audio_pending.begin() + 2 * samples);
    return encode(media_audio, media_audio_stream, media_audio_frame);
}

static std::string media_write_audio(const int16_t *stereo, int64_t frames)
{
    media_audio_pending.insert(media_audio_pending.end(), stereo, stereo + 2 * frames);
    while ((int64_t)media_audio_pending.size() >= 2 * (int64_t)media_audio->frame_size)
        if (int code = send_audio(media_audio->frame_size))
            return cannot_write(code);
    return "";
}

static void free_all(void)
{
    avcodec_free_context(&media_video);
    avcodec_free_context(&media_audio);
    av_frame_free(&media_audio_frame);
    av_packet_free(&media_packet);
    if (media_output)
        io_close(&media_output->pb);
    if (media_fd >= 0)
        file_close(media_fd);
    media_fd = -1;
    avformat_free_context(media_output);
    media_output = nullptr;
}

// The music left over, the encoders drained, the trailer; 0, or the first error code.
static int end_streams(void)
{
    int code = media_audio_pending.empty() ? 0 : send_audio((int)(media_audio_pending.size() / 2));
    if (code >= 0)
        code = encode(media_video, media_video_stream, nullptr);
    if (code >= 0)
        code = encode(media_audio, media_audio_stream, nullptr);
    if (code >= 0)
        code = av_write_trailer(media_output);
    if (code >= 0)
        code = io_close(&media_output->pb);
    return code;
}

static std::string media_finish(void)
{
    int code = end_streams();
    free_all();
    if (code < 0) {
        output_abandon(&media_file);
        return fault("cannot finish " + media_file.path, code);
    }
    std::string error;
    if (output_place(&media_file, &error))
        output_close(&media_file);
    return error;
}

static void media_abandon(void)
{
    free_all();
    output_abandon(&media_file);
}

static std::string media_output_name(void) { return media_file.path; }

const capture_encoder media_encoder = {
    media_missing,     media_claim,   media_open,   media_write_video, media_write_audio,
    media_finish,      media_abandon, media_output_name,
};
