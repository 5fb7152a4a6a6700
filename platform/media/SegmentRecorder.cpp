/*
 * Writes already encoded video and audio packets into a fragmented MP4 file through libavformat. A
 * non-null context_ means a file is open: open() sets it up, write() moves each packet onto the
 * segment's own clock and hands it to the muxer, and close() finishes the file and clears it.
 * open() also resets the origin, end time and last decoding times that write() builds up.
 */
#include "media/SegmentRecorder.h"

#include <algorithm>
#include <cstdio>

#include "media/AvError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media {

SegmentRecorder::~SegmentRecorder() { close(); }

std::string SegmentRecorder::open(const std::string& path, const AVCodecContext* video, const AVCodecContext* audio) {
    close();
    originMicroseconds_ = INT64_MIN;
    endMicroseconds_ = 0;
    lastDts_[0] = lastDts_[1] = INT64_MIN;
    // The explicit "file:" keeps a path containing a colon from being taken for another protocol.
    const std::string url = "file:" + path;
    int result = avformat_alloc_output_context2(&context_, nullptr, "mp4", url.c_str());
    if (result < 0) return "cannot set up " + path + ": " + avErrorText(result);
    for (const AVCodecContext* encoder : {video, audio}) {
        AVStream* stream = avformat_new_stream(context_, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
            avformat_free_context(context_);
            context_ = nullptr;
            return "cannot add a stream to " + path;
        }
        // Only a hint: writing the header may replace it, so write() rescales to the stream's
        // final time base.
        stream->time_base = encoder->time_base;
    }
    context_->protocol_whitelist = av_strdup("file");
    // Each fragment reaches the disk as it is finished, not when the write buffer fills.
    context_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    result = avio_open2(&context_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (result >= 0) {
        // A fragment starts at each video key frame, behind an index without samples written up
        // front; offsets count from each fragment's own header.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        result = avformat_write_header(context_, &options);
        av_dict_free(&options);
    }
    if (result < 0) {
        if (context_->pb) avio_closep(&context_->pb);
        avformat_free_context(context_);
        context_ = nullptr;
        std::remove(path.c_str());
        return "cannot create " + path + ": " + avErrorText(result);
    }
    return {};
}

std::string SegmentRecorder::write(const AVPacket* packet, int stream, const AVCodecContext* encoder) {
    if (!context_ || packet->dts == AV_NOPTS_VALUE) return {};
    const AVRational base = encoder->time_base;
    const int64_t dts = av_rescale_q(packet->dts, base, AV_TIME_BASE_Q);
    if (originMicroseconds_ == INT64_MIN) {
        // A segment opens with a picture that decodes on its own.
        if (stream != 0 || !(packet->flags & AV_PKT_FLAG_KEY)) return {};
        originMicroseconds_ = dts;
    }
    if (dts < originMicroseconds_) return {};
    AVPacket* copy = av_packet_clone(packet);
    if (!copy) return "out of memory";
    AVStream* out = context_->streams[stream];
    // The encoder leaves a picture's duration unset; the muxer would then give the file's last
    // picture the interval before it, a whole stall when capture skipped ahead. One frame's.
    if (copy->duration <= 0 && encoder->framerate.num > 0 && encoder->framerate.den > 0)
        copy->duration = av_rescale_q(1, av_inv_q(encoder->framerate), base);
    // The origin in this stream's ticks: 2,000,000 microseconds is 96000 at 1/48000, so a packet
    // at 96960 moves to 960, or 20 ms.
    const int64_t shift = av_rescale_q(originMicroseconds_, AV_TIME_BASE_Q, base);
    copy->dts -= shift;
    if (copy->pts != AV_NOPTS_VALUE) copy->pts -= shift;
    av_packet_rescale_ts(copy, base, out->time_base);
    // The muxer needs rising decoding times, and rescaling can make two equal: after 100, another
    // 100 becomes 101, and a presentation time of 100 is raised with it.
    if (lastDts_[stream] != INT64_MIN && copy->dts <= lastDts_[stream]) copy->dts = lastDts_[stream] + 1;
    if (copy->pts != AV_NOPTS_VALUE && copy->pts < copy->dts) copy->pts = copy->dts;
    lastDts_[stream] = copy->dts;
    copy->stream_index = stream;
    // Taken before the write, which moves the packet's contents to the muxer and leaves `copy`
    // blank.
    const int64_t end = av_rescale_q(copy->pts + copy->duration, out->time_base, AV_TIME_BASE_Q);
    int result = av_interleaved_write_frame(context_, copy);
    av_packet_free(&copy);
    if (result < 0) return "cannot write the recording: " + avErrorText(result);
    endMicroseconds_ = std::max(endMicroseconds_, end);
    return {};
}

std::string SegmentRecorder::close() {
    if (!context_) return {};
    // The trailer needs the output still open, so the file closes after it; the clean-up runs
    // whatever the trailer returned, and its error is reported first.
    int result = av_write_trailer(context_);
    int closed = avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    if (result < 0) return "cannot finish the recording: " + avErrorText(result);
    if (closed < 0) return "cannot close the recording: " + avErrorText(closed);
    return {};
}

}  // namespace media
