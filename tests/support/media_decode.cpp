// Reading a capture back: a decoder a stream, packets in file order, each decoder drained at
// the end.
#include "support/media_decode.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Opens a media file and runs its packets through one decoder per stream, handing out frames as
// they become ready. A single packet and a single frame are reused throughout, so each() must copy
// or reference what it wants to keep. The caller still owns the opened file after decode_media,
// which has read it to its end.
AVFormatContext *open_media(const std::string &path)
{
    AVFormatContext *media = nullptr;
    if (avformat_open_input(&media, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    if (avformat_find_stream_info(media, nullptr) < 0)
        avformat_close_input(&media);
    return media;
}

static bool drain(AVCodecContext *decoder, const AVStream *stream, AVFrame *frame,
                  const std::function<void(const AVStream *, const AVFrame *)> &each)
{
    for (;;) {
        int code = avcodec_receive_frame(decoder, frame);
        // The decoder wants another packet, or has given its last frame: both are normal ends.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return false;
        each(stream, frame);
    }
}

bool decode_media(AVFormatContext *media, const std::function<void(const AVStream *, const AVFrame *)> &each)
{
    std::vector<AVCodecContext *> decoders(media->nb_streams, nullptr);
    bool ok = true;
    // Stops at the first failure; later entries stay null, which the freeing loop accepts.
    for (unsigned i = 0; i < media->nb_streams && ok; i++) {
        const AVCodec *codec = avcodec_find_decoder(media->streams[i]->codecpar->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        ok = decoders[i] && avcodec_parameters_to_context(decoders[i], media->streams[i]->codecpar) >= 0 &&
             avcodec_open2(decoders[i], codec, nullptr) >= 0;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    while (ok && av_read_frame(media, packet) >= 0) {
        int i = packet->stream_index;
        ok = avcodec_send_packet(decoders[i], packet) >= 0 && drain(decoders[i], media->streams[i], frame, each);
        av_packet_unref(packet);
    }
    // A null packet tells a decoder that no more input comes, so it releases the frames it held
    // back for reordering.
    for (unsigned i = 0; i < media->nb_streams && ok; i++)
        ok = avcodec_send_packet(decoders[i], nullptr) >= 0 && drain(decoders[i], media->streams[i], frame, each);
    for (AVCodecContext *&decoder : decoders)
        avcodec_free_context(&decoder);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return ok;
}
