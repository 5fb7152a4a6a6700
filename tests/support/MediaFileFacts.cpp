/*
 * Opens media files with libavformat and reports what the demuxer finds. read() collects
 * container, codecs, size and duration from the headers and the probing of streams, while
 * countPackets() reads the whole file. Both return their default values when the file cannot be
 * opened or probed, so callers check readable or -1 instead of catching an error.
 */
#include "support/MediaFileFacts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace testsupport {

MediaFileFacts MediaFileFacts::read(const std::string& path) {
    MediaFileFacts facts;
    AVFormatContext* context = nullptr;
    // The explicit protocol keeps libavformat from reading a path with a colon, such as "a:b.mp4",
    // as a URL of protocol "a".
    const std::string url = "file:" + path;
    // On failure avformat_open_input frees the context itself, so there is nothing to close on
    // this return.
    if (avformat_open_input(&context, url.c_str(), nullptr, nullptr) < 0) return facts;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        facts.readable = true;
        facts.container = context->iformat->name;
        if (auto* brand = av_dict_get(context->metadata, "major_brand", nullptr, 0)) facts.brand = brand->value;
        // With several streams of one kind, the last one's values remain.
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVCodecParameters* codec = context->streams[i]->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
                facts.videoCodec = avcodec_get_name(codec->codec_id);
                facts.width = codec->width;
                facts.height = codec->height;
            } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
                facts.audioCodec = avcodec_get_name(codec->codec_id);
            }
        }
        // Durations count in units of AV_TIME_BASE, 1,000,000 to the second: 2,500,000 gives 2.5.
        // An unknown duration leaves 0.
        if (context->duration != AV_NOPTS_VALUE) facts.seconds = double(context->duration) / AV_TIME_BASE;
    }
    avformat_close_input(&context);
    return facts;
}

MediaFileFacts::Packets MediaFileFacts::countPackets(const std::string& path) {
    Packets packets;
    AVFormatContext* context = nullptr;
    const std::string url = "file:" + path;
    if (avformat_open_input(&context, url.c_str(), nullptr, nullptr) < 0) return packets;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // From here on 0 means that the file was read and has no such packets, as opposed to -1.
        packets = {0, 0};
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            // For a missing stream the index is a negative error code, which no packet carries, so
            // its count stays 0.
            if (packet->stream_index == video) ++packets.video;
            if (packet->stream_index == audio) ++packets.audio;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    return packets;
}

}  // namespace testsupport
