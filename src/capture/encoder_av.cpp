// FFmpeg encoder: video and music encoded as they are captured and muxed into one file, in the
// order of FFmpeg's own muxing example: streams, encoders opened, header, packets, trailer.
// MP4: H.264 yuv420p with AAC, the index up front for streaming. MKV: H.264 lossless in RGB
// with FLAC, the same bytes run to run on one machine.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "capture/encoder.h"
#include "capture/output_file.h"
#include "sound/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

// Chosen by measurement against the raw frames over the rings, the hardest content (see
// bench/capture_settings_bench.cpp): PSNR clearly above 42 dB (about 43.5) at a third of the
// CPU time of "veryfast", which only reaches 42 dB at crf 18 (ultrafast doubles the bitrate).
const char *const mp4_preset = "superfast";
const char *const mp4_crf = "19";
constexpr int64_t aac_bit_rate = 192000;

static output_file av_file;
static int av_last_code;  // the libraries' error code of the last write that failed
static AVFormatContext *av_output;
static AVCodecContext *av_video, *av_audio;
static AVStream *av_video_stream, *av_audio_stream;
static AVFrame *av_audio_frame;
static AVPacket *av_packet;
static std::vector<int16_t> av_audio_pending;  // interleaved stereo not yet a whole encoder frame
static int64_t av_audio_pts;                   // samples sent to the encoder

// Chosen by measurement on the pictures, the trail and the rings (bench/capture_lossless_bench.cpp):
// x264's fastest preset with CABAC coding back and blocks chosen by rate (subme 6), which alone
// finds every block of an unchanged frame skipped (tens of bytes a frame) and takes a third off
// the trail. Against FFV1, which stores every frame whole: a third of the bytes on the trail and
// the rings, in a fraction of the CPU time.
const char *const lossless_preset = "ultrafast";
const char *const lossless_params = "cabac=1:subme=6";

static const char *video_encoder_name(capture_format format) { return format == capture_mp4 ? "libx264" : "libx264rgb"; }
static const char *audio_encoder_name(capture_format format) { return format == capture_mp4 ? "aac" : "flac"; }

const char *av_missing_encoder(capture_format format)
{
    if (!avcodec_find_encoder_by_name(video_encoder_name(format)))
        return video_encoder_name(format);
    if (!avcodec_find_encoder_by_name(audio_encoder_name(format)))
        return audio_encoder_name(format);
    return nullptr;
}

static bool failed(std::string *error, const std::string &what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    *error = what + ": " + text;
    return false;
}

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
    bool hd = options.height >= 720;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    c->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    c->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    bool own_conversion = options.width == 800 && options.height == 600;  // chroma of whole 2x2 blocks
    c->chroma_sample_location = own_conversion ? AVCHROMA_LOC_CENTER : AVCHROMA_LOC_UNSPECIFIED;
}

void set_h264_quality(AVCodecContext *c, const char *preset, const char *crf)
{
    av_opt_set(c->priv_data, "preset", preset, 0);
    av_opt_set(c->priv_data, "crf", crf, 0);
    av_opt_set(c->priv_data, "profile", "high", 0);
}

static AVCodecContext *new_encoder(const char *name, AVStream **stream)
{
    *stream = avformat_new_stream(av_output, nullptr);
    AVCodecContext *c = avcodec_alloc_context3(avcodec_find_encoder_by_name(name));
    if (c && (av_output->oformat->flags & AVFMT_GLOBALHEADER))
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return c;
}

static bool open_video(const capture_options &options, std::string *error)
{
    AVCodecContext *c = av_video = new_encoder(video_encoder_name(options.format), &av_video_stream);
    if (!av_video_stream || !c)
        return failed(error, "cannot set up the video encoder", AVERROR(ENOMEM));
    c->width = options.width;
    c->height = options.height;
    c->time_base = AVRational{1, options.fps};
    c->framerate = AVRational{options.fps, 1};
    c->thread_count = 0;  // the encoder's own choice for this machine's cores (x264: 1.5 a core)
    c->gop_size = 2 * options.fps;  // a key frame every 2 s for seeking
    tag_video(c, options);
    if (options.format == capture_mp4) {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        set_h264_quality(c, mp4_preset, mp4_crf);
    } else {
        c->pix_fmt = AV_PIX_FMT_0RGB32;  // libx264rgb's BGR0 on this little-endian machine
        c->flags |= AV_CODEC_FLAG_BITEXACT;
        av_opt_set(c->priv_data, "preset", lossless_preset, 0);
        av_opt_set(c->priv_data, "x264-params", lossless_params, 0);
        av_opt_set(c->priv_data, "qp", "0", 0);  // lossless: every pixel decodes as it was
    }
    int code = avcodec_open2(c, nullptr, nullptr);
    if (code < 0)
        return failed(error, std::string("cannot open the ") + video_encoder_name(options.format) + " encoder", code);
    av_video_stream->time_base = c->time_base;
    av_video_stream->avg_frame_rate = c->framerate;
    code = avcodec_parameters_from_context(av_video_stream->codecpar, c);
    return code >= 0 || failed(error, "cannot set up the video stream", code);
}

static bool open_audio(const capture_options &options, std::string *error)
{
    AVCodecContext *c = av_audio = new_encoder(audio_encoder_name(options.format), &av_audio_stream);
    if (!av_audio_stream || !c)
        return failed(error, "cannot set up the audio encoder", AVERROR(ENOMEM));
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
        return failed(error, std::string("cannot open the ") + audio_encoder_name(options.format) + " encoder", code);
    av_audio_stream->time_base = c->time_base;
    code = avcodec_parameters_from_context(av_audio_stream->codecpar, c);
    if (code < 0)
        return failed(error, "cannot set up the audio stream", code);
    av_audio_frame = av_frame_alloc();
    if (!av_audio_frame)
        return failed(error, "cannot set up the audio stream", AVERROR(ENOMEM));
    av_audio_frame->format = c->sample_fmt;
    av_audio_frame->sample_rate = c->sample_rate;
    av_audio_frame->nb_samples = c->frame_size;
    av_channel_layout_copy(&av_audio_frame->ch_layout, &c->ch_layout);
    code = av_frame_get_buffer(av_audio_frame, 0);
    return code >= 0 || failed(error, "cannot set up the audio stream", code);
}

bool av_claim(const capture_options &options, std::string *error)
{
    int fd = output_claim(&av_file, options.output + (options.format == capture_mp4 ? ".mp4" : ".mkv"),
                          options.overwrite, error);
    if (fd < 0)
        return false;
    close(fd);  // the libraries open it by name, as the MP4's second pass (faststart) must
    return true;
}

bool av_open(const capture_options &options, std::string *error)
{
    const char *muxer = options.format == capture_mp4 ? "mp4" : "matroska";
    const std::string &av_path = av_file.path, &part = av_file.temp;
    av_log_set_level(AV_LOG_ERROR);  // the libraries' own chatter would break the progress line
    av_audio_pending.clear();
    av_audio_pts = 0;
    int code = avformat_alloc_output_context2(&av_output, nullptr, muxer, part.c_str());
    if (code < 0)
        return failed(error, "cannot write " + av_path, code);
    if (options.format == capture_mkv)
        av_output->flags |= AVFMT_FLAG_BITEXACT;  // no random ids or dates: the same bytes each run
    if (!open_video(options, error) || !open_audio(options, error))
        return false;
    av_packet = av_packet_alloc();
    if (!av_packet)
        return failed(error, "cannot write " + av_path, AVERROR(ENOMEM));
    code = avio_open(&av_output->pb, part.c_str(), AVIO_FLAG_WRITE);
    if (code < 0)
        return failed(error, "cannot write " + av_path, code);
    AVDictionary *settings = nullptr;
    if (options.format == capture_mp4)
        av_dict_set(&settings, "movflags", "+faststart", 0);  // the index before the media
    code = avformat_write_header(av_output, &settings);
    av_dict_free(&settings);
    return code >= 0 || failed(error, "cannot write " + av_path, code);
}

// Sends a frame (null: the end) and writes every packet the encoder has ready.
static bool encode(AVCodecContext *c, AVStream *stream, AVFrame *frame)
{
    if ((av_last_code = avcodec_send_frame(c, frame)) < 0)
        return false;
    for (;;) {
        int code = avcodec_receive_packet(c, av_packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if ((av_last_code = code) < 0)
            return false;
        av_packet_rescale_ts(av_packet, c->time_base, stream->time_base);
        av_packet->stream_index = stream->index;
        if ((av_last_code = av_interleaved_write_frame(av_output, av_packet)) < 0)
            return false;
    }
}

bool av_write_video(AVFrame *frame, int64_t n)
{
    frame->pts = n;
    return encode(av_video, av_video_stream, frame);
}

// The first samples pending, as one encoder frame of that many samples.
static bool send_audio(int samples)
{
    if ((av_last_code = av_frame_make_writable(av_audio_frame)) < 0)
        return false;
    av_audio_frame->nb_samples = samples;
    const int16_t *in = av_audio_pending.data();
    if (av_audio->sample_fmt == AV_SAMPLE_FMT_S16) {
        memcpy(av_audio_frame->data[0], in, (size_t)samples * 4);
    } else {
        float *left = (float *)av_audio_frame->data[0], *right = (float *)av_audio_frame->data[1];
        for (int i = 0; i < samples; i++) {
            left[i] = (float)in[2 * i] / 32768.0f;
            right[i] = (float)in[2 * i + 1] / 32768.0f;
        }
    }
    av_audio_frame->pts = av_audio_pts;
    av_audio_pts += samples;
    av_audio_pending.erase(av_audio_pending.begin(), av_audio_pending.begin() + 2 * samples);
    return encode(av_audio, av_audio_stream, av_audio_frame);
}

bool av_write_audio(const int16_t *stereo, int64_t frames)
{
    av_audio_pending.insert(av_audio_pending.end(), stereo, stereo + 2 * frames);
    while ((int64_t)av_audio_pending.size() >= 2 * (int64_t)av_audio->frame_size)
        if (!send_audio(av_audio->frame_size))
            return false;
    return true;
}

static void free_all(void)
{
    avcodec_free_context(&av_video);
    avcodec_free_context(&av_audio);
    av_frame_free(&av_audio_frame);
    av_packet_free(&av_packet);
    if (av_output)
        avio_closep(&av_output->pb);
    avformat_free_context(av_output);
    av_output = nullptr;
}

bool av_finish(std::string *error)
{
    bool ok = (av_audio_pending.empty() || send_audio((int)(av_audio_pending.size() / 2))) &&
              encode(av_video, av_video_stream, nullptr) && encode(av_audio, av_audio_stream, nullptr);
    int code = ok ? av_write_trailer(av_output) : av_last_code;
    if (code >= 0)
        code = avio_closep(&av_output->pb);
    free_all();
    if (code < 0) {
        output_abandon(&av_file);
        return failed(error, "cannot finish " + av_file.path, code);
    }
    return output_place(&av_file, error);
}

void av_abandon(void)
{
    free_all();
    output_abandon(&av_file);
}

std::string av_output_name(void) { return av_file.path; }

std::string av_fault(void)
{
    std::string cause;
    failed(&cause, av_file.path, av_last_code);
    return cause;
}
