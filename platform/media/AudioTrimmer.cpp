/*
 * Copies one time range of a file's best audio stream into a new M4A file, packet by packet and
 * without decoding. trim opens the input, sets up an output with one stream of the same codec
 * parameters, writes the header, shifts and copies the packets in range, then writes the trailer.
 * The first failure is kept in error, later steps are skipped while it is set, and the cleanup at
 * the end runs for both outcomes.
 */
#include "media/AudioTrimmer.h"

#include <cstdio>

#include "media/AvError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media {

namespace {

// Opens only local files, whatever the name says.
AVDictionary* fileOnly() {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    return options;
}

}  // namespace

std::string AudioTrimmer::trim(const std::string& source, const std::string& destination, double start, double end) {
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    if (!(start >= 0) || !(end > start)) return "the cut must start at 0 or later and end after its start";
    quietFfmpegLog();
    AVFormatContext* input = nullptr;
    AVDictionary* options = fileOnly();
    // The explicit "file:" prefix keeps a path that contains a colon from being read as another
    // protocol.
    const std::string inputUrl = "file:" + source;
    int result = avformat_open_input(&input, inputUrl.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) return "cannot open " + source + ": " + avErrorText(result);
    std::string error;
    int audio = -1;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    AVFormatContext* output = nullptr;
    const std::string outputUrl = "file:" + destination;
    if (audio < 0) {
        error = source + " holds no sound";
    } else if ((result = avformat_alloc_output_context2(&output, nullptr, "ipod", outputUrl.c_str())) < 0) {
        error = "cannot set up " + destination + ": " + avErrorText(result);
    } else {
        AVStream* in = input->streams[audio];
        AVStream* out = avformat_new_stream(output, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
            error = "cannot add the sound to " + destination;
        } else {
            // The source container's tag may not be valid in the new one; zero lets the muxer
            // choose its own.
            out->codecpar->codec_tag = 0;
            out->time_base = in->time_base;
            options = fileOnly();
            result = avio_open2(&output->pb, outputUrl.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
            av_dict_free(&options);
            if (result >= 0) result = avformat_write_header(output, nullptr);
            if (result < 0) error = "cannot create " + destination + ": " + avErrorText(result);
        }
    }
    if (error.empty()) {
        AVStream* in = input->streams[audio];
        AVStream* out = output->streams[0];
        // Seconds become ticks of the input's time base: with 1/44100, a cut from 1 to 2 seconds
        // gives from 44100 and to 88200.
        const int64_t from = int64_t(start / av_q2d(in->time_base));
        const int64_t to = int64_t(end / av_q2d(in->time_base));
        // Some streams do not begin at zero, so positions are measured from the stream's own start
        // time.
        const int64_t origin = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
        int copied = 0;
        AVPacket* packet = av_packet_alloc();
        while (error.empty() && av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == audio && packet->pts != AV_NOPTS_VALUE) {
                const int64_t at = packet->pts - origin;
                // The range includes its start but not its end. With 1024-tick packets, the cut
                // from 44100 to 88200 first keeps the packet at 45056, which becomes 956; the one
                // at 44032 began too early and is dropped whole.
                if (at >= from && at < to) {
                    packet->pts = at - from;
                    // The packets are taken to be in presentation order, so the decoding time can
                    // equal the shifted presentation time.
                    packet->dts = packet->pts;
                    packet->stream_index = 0;
                    packet->pos = -1;
                    // Writing the header may have changed the output's time base, so the times are
                    // converted only now.
                    av_packet_rescale_ts(packet, in->time_base, out->time_base);
                    result = av_interleaved_write_frame(output, packet);
                    if (result < 0) error = "cannot write " + destination + ": " + avErrorText(result);
                    ++copied;
                }
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        if (error.empty() && copied == 0) error = "the cut holds no sound";
        if (error.empty() && (result = av_write_trailer(output)) < 0) {
            error = "cannot finish " + destination + ": " + avErrorText(result);
        }
    }
    if (output) {
        // The file must be closed before its context is freed, and both before a failed result is
        // removed.
        if (output->pb) avio_closep(&output->pb);
        avformat_free_context(output);
        if (!error.empty()) std::remove(destination.c_str());
    }
    avformat_close_input(&input);
    return error;
}

}  // namespace media
