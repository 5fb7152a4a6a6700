#include "media/SegmentRemuxer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "media/AvError.h"
#include "media/FileInput.h"
#include "media/Mp4SampleClaims.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace media {

namespace {

// A damaged file can carry any 64-bit timestamps; beyond this bound (in the
// stream's ticks and in microseconds) the sums and shifts below could overflow.
constexpr int64_t kTimestampLimit = int64_t(1) << 50;

bool withinLimit(int64_t ticks, AVRational base) {
    if (ticks == AV_NOPTS_VALUE) return true;
    if (ticks <= -kTimestampLimit || ticks >= kTimestampLimit) return false;
    const int64_t micros = av_rescale_q(ticks, base, AV_TIME_BASE_Q);
    return micros > -kTimestampLimit && micros < kTimestampLimit;
}

bool hasUsableTimestamps(const AVPacket& packet, AVRational base) {
    return withinLimit(packet.pts, base) && withinLimit(packet.dts, base) && packet.duration >= 0 &&
           withinLimit(packet.duration, base);
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

int isCancelled(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }

using join::fileName;

// Each segment is read through a buffer that holds a whole movie fragment (the recorder
// writes one per key frame, a second or two). The segments are open together while they are
// checked, so their buffers share a budget.
constexpr int kSegmentBuffer = 1024 * 1024;
constexpr int kSmallestSegmentBuffer = 64 * 1024;
constexpr std::size_t kSegmentBufferBudget = 8 * 1024 * 1024;

// The buffer of one of `segments` segments, no larger than its file (of `fileSize` bytes, 0 when unknown).
int segmentBufferSize(std::size_t segments, std::uintmax_t fileSize) {
    const std::size_t share = kSegmentBufferBudget / std::max<std::size_t>(segments, 1);
    std::uintmax_t size = std::clamp<std::size_t>(share, kSmallestSegmentBuffer, kSegmentBuffer);
    if (fileSize > 0) size = std::min<std::uintmax_t>(size, std::max<std::uintmax_t>(fileSize, 4096));
    return static_cast<int>(size);
}

struct Segment {
    std::unique_ptr<FileInput> file;  // outlives the context that reads through it
    InputPtr context;
    std::vector<int> streams;  // the audio and video streams, in file order
};

// Only MP4 files, only from the local file system.
int openSegment(const std::string& path, int bufferSize, const std::atomic<bool>& cancel, Segment& segment) {
    int error = 0;
    segment.file = FileInput::open(path, bufferSize, cancel, error);
    if (!segment.file) return error;
    AVFormatContext* context = avformat_alloc_context();
    if (!context) return AVERROR(ENOMEM);
    context->pb = segment.file->context();
    context->interrupt_callback = {isCancelled, const_cast<std::atomic<bool>*>(&cancel)};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    int result = avformat_open_input(&context, ("file:" + path).c_str(), av_find_input_format("mp4"), &options);
    av_dict_free(&options);
    if (result < 0) return result;
    segment.context.reset(context);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        auto type = context->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) segment.streams.push_back(static_cast<int>(i));
    }
    return 0;
}

// Empty when the two streams can share one track of the joined file, else what differs.
std::string difference(const AVCodecParameters* a, const AVCodecParameters* b) {
    if (a->codec_type != b->codec_type) return "stream kinds differ";
    if (a->codec_id != b->codec_id)
        return std::string("codecs differ (") + avcodec_get_name(a->codec_id) + ", " + avcodec_get_name(b->codec_id) +
               ")";
    if (a->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (a->width != b->width || a->height != b->height)
            return "picture sizes differ (" + std::to_string(a->width) + "x" + std::to_string(a->height) + ", " +
                   std::to_string(b->width) + "x" + std::to_string(b->height) + ")";
        if (a->format != b->format) return "pixel formats differ";
    } else {
        if (a->sample_rate != b->sample_rate)
            return "sample rates differ (" + std::to_string(a->sample_rate) + ", " + std::to_string(b->sample_rate) +
                   ")";
        if (av_channel_layout_compare(&a->ch_layout, &b->ch_layout) != 0) return "channel layouts differ";
    }
    if (a->extradata_size != b->extradata_size ||
        (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata, a->extradata_size) != 0))
        return "codec set-ups differ";
    return {};
}

// Opens and checks every segment; the failure, or none when all can be joined. `samples`
// receives the number of samples their tables hold.
std::optional<JoinOutcome> openSegments(const std::vector<std::string>& inputs, const std::atomic<bool>& cancel,
                                        std::vector<Segment>& segments, std::uint64_t& samples) {
    if (inputs.empty()) return JoinOutcome::failure(JoinErrorCode::noInput, "no segments to join");
    segments.clear();
    segments.resize(inputs.size());
    samples = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(inputs[i], sizeError);
        const auto claimed = mp4ClaimedSamples(inputs[i]);
        if (claimed && !sizeError && *claimed > size)
            return JoinOutcome::failure(JoinErrorCode::unreadableInput, "segment " + fileName(inputs[i]) +
                                                                            " is damaged: its tables claim " +
                                                                            std::to_string(*claimed) + " samples in " +
                                                                            std::to_string(size) + " bytes");
        if (claimed) samples += *claimed;
        int result =
            openSegment(inputs[i], segmentBufferSize(inputs.size(), sizeError ? 0 : size), cancel, segments[i]);
        if (cancel) return JoinOutcome::cancelled();
        if (result < 0)
            return JoinOutcome::failure(
                JoinErrorCode::unreadableInput,
                "segment " + fileName(inputs[i]) + " is not a readable MP4 file: " + avErrorText(result));
        if (segments[i].streams.empty())
            return JoinOutcome::failure(JoinErrorCode::unreadableInput,
                                        "segment " + fileName(inputs[i]) + " holds no audio or video");
    }
    const Segment& first = segments.front();
    for (std::size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].streams.size() != first.streams.size())
            return JoinOutcome::failure(
                JoinErrorCode::mismatchedStreams,
                "segment " + fileName(inputs[i]) + " holds other streams than " + fileName(inputs[0]));
        for (std::size_t s = 0; s < first.streams.size(); ++s) {
            auto why = difference(first.context->streams[first.streams[s]]->codecpar,
                                  segments[i].context->streams[segments[i].streams[s]]->codecpar);
            if (!why.empty())
                return JoinOutcome::failure(
                    JoinErrorCode::mismatchedStreams,
                    "segment " + fileName(inputs[i]) + " does not match " + fileName(inputs[0]) + ": " + why);
        }
    }
    return std::nullopt;
}

// One attempt at writing the joined file to `partial`, its index either in `room` bytes kept
// free at the front (written in place at the end) or, with no room, moved to the front
// afterwards, which rewrites the whole file once more.
class JoinWriter {
public:
    JoinWriter(const std::vector<std::string>& inputs, std::string partial, const std::function<void(double)>& progress,
               const std::atomic<bool>& cancel)
        : inputs_(inputs), partial_(std::move(partial)), progress_(progress), cancel_(cancel) {}

    // True after an attempt whose index did not fit the room kept for it.
    bool indexOutgrewRoom() const { return outgrew_; }
    double reported() const { return reported_; }

    JoinOutcome write(std::vector<Segment>& segments, std::uint64_t room);

private:
    JoinOutcome writeFailure(const std::string& what, int result) const {
        std::remove(partial_.c_str());
        if (cancel_) return JoinOutcome::cancelled();
        return JoinOutcome::failure(JoinErrorCode::writeFailed, what + ": " + avErrorText(result));
    }

    // Passes on steps of at least a hundredth.
    void report(double fraction) {
        if (!progress_ || fraction - reported_ < 0.01) return;
        reported_ = fraction;
        progress_(fraction);
    }

    const std::vector<std::string>& inputs_;
    const std::string partial_;
    const std::function<void(double)>& progress_;
    const std::atomic<bool>& cancel_;
    double reported_ = -1;  // kept across attempts, so that progress never goes back
    bool outgrew_ = false;
};

JoinOutcome JoinWriter::write(std::vector<Segment>& segments, std::uint64_t room) {
    outgrew_ = false;
    const std::string partialUrl = "file:" + partial_;
    const Segment& first = segments.front();
    OutputPtr out;
    {
        AVFormatContext* context = nullptr;
        int result = avformat_alloc_output_context2(&context, nullptr, "mp4", partialUrl.c_str());
        if (result < 0) return writeFailure("cannot set up the joined file", result);
        out.reset(context);
    }
    out->interrupt_callback = {isCancelled, const_cast<std::atomic<bool>*>(&cancel_)};
    out->protocol_whitelist = av_strdup("file");
    for (int index : first.streams) {
        const AVStream* in = first.context->streams[index];
        AVStream* stream = avformat_new_stream(out.get(), nullptr);
        if (!stream) return writeFailure("cannot add a stream", AVERROR(ENOMEM));
        avcodec_parameters_copy(stream->codecpar, in->codecpar);
        stream->codecpar->codec_tag = 0;
        stream->time_base = in->time_base;
    }
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int result = avio_open2(&out->pb, partialUrl.c_str(), AVIO_FLAG_WRITE, &out->interrupt_callback, &options);
        av_dict_free(&options);
        if (result < 0) return writeFailure("cannot create " + fileName(partial_), result);
        if (room > 0)
            av_dict_set_int(&options, "moov_size", static_cast<int64_t>(room), 0);
        else
            av_dict_set(&options, "movflags", "+faststart", 0);
        result = avformat_write_header(out.get(), &options);
        av_dict_free(&options);
        if (result < 0) return writeFailure("cannot write the joined file's header", result);
    }

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::vector<int64_t> lastDts(first.streams.size(), AV_NOPTS_VALUE);
    int64_t offset = 0;  // where the current segment begins in the joined file, in microseconds
    for (std::size_t i = 0; i < segments.size(); ++i) {
        AVFormatContext* in = segments[i].context.get();
        std::vector<int> map(in->nb_streams, -1);
        for (std::size_t s = 0; s < segments[i].streams.size(); ++s) map[segments[i].streams[s]] = static_cast<int>(s);
        // Each segment follows the whole of the previous one: where a stream stops early (the
        // picture when the camera fell behind before a background), the other runs on, and the
        // next segment begins after it rather than over it.
        int64_t start = INT64_MAX;
        for (int index : segments[i].streams) {
            const AVStream* stream = in->streams[index];
            if (stream->start_time != AV_NOPTS_VALUE && withinLimit(stream->start_time, stream->time_base))
                start = std::min(start, av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q));
        }
        if (start == INT64_MAX) start = 0;
        int64_t end = start;
        std::vector<int64_t> previousPts(in->nb_streams, AV_NOPTS_VALUE);
        int result = 0;
        // Progress goes by the bytes read: a recorded segment's index tells no duration.
        const int64_t size = avio_size(in->pb);
        // Now that the segment's index is read, its packets come in the order they lie in the
        // file, not their tracks' time order: a fragment holds its pictures before its sound,
        // and reading them by time went back and forth across the fragment. The muxer puts
        // them in time order again, so the joined file is the same.
        in->pb->seekable = 0;
        while ((result = av_read_frame(in, packet.get())) >= 0) {
            if (cancel_) return writeFailure("join cancelled", AVERROR_EXIT);
            int target = map[packet->stream_index];
            if (target < 0) {
                av_packet_unref(packet.get());
                continue;
            }
            AVRational inBase = in->streams[packet->stream_index]->time_base;
            AVStream* stream = out->streams[target];
            if (!hasUsableTimestamps(*packet, inBase)) {
                return writeFailure("segment " + fileName(inputs_[i]) + " has timestamps out of range",
                                    AVERROR_INVALIDDATA);
            }
            if (packet->pts != AV_NOPTS_VALUE) {
                // A recorded fragment gives its sound's packets no length: each lasts until
                // the next one, and the last as long as the one before it.
                int64_t lasts = packet->duration;
                int64_t& previous = previousPts[packet->stream_index];
                if (lasts == 0 && previous != AV_NOPTS_VALUE && packet->pts > previous) lasts = packet->pts - previous;
                previous = packet->pts;
                int64_t packetEnd = av_rescale_q(packet->pts + lasts, inBase, AV_TIME_BASE_Q);
                end = std::max(end, packetEnd);
            }
            if (size > 0) {
                const double within = std::clamp(double(avio_tell(in->pb)) / double(size), 0.0, 1.0);
                report((double(i) + within) / double(segments.size()));
            }
            const int64_t shift = av_rescale_q(offset - start, AV_TIME_BASE_Q, inBase);
            if ((packet->pts != AV_NOPTS_VALUE && __builtin_add_overflow(packet->pts, shift, &packet->pts)) ||
                (packet->dts != AV_NOPTS_VALUE && __builtin_add_overflow(packet->dts, shift, &packet->dts))) {
                return writeFailure("segment " + fileName(inputs_[i]) + " has timestamps out of range",
                                    AVERROR_INVALIDDATA);
            }
            av_packet_rescale_ts(packet.get(), inBase, stream->time_base);
            // A segment's first audio may reach back into the previous one (encoder priming):
            // keep every track's decoding order strictly increasing.
            int64_t& last = lastDts[target];
            if (packet->dts != AV_NOPTS_VALUE) {
                if (last != AV_NOPTS_VALUE && packet->dts <= last) packet->dts = last + 1;
                if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts) packet->pts = packet->dts;
                last = packet->dts;
            }
            packet->stream_index = target;
            packet->pos = -1;
            result = av_interleaved_write_frame(out.get(), packet.get());
            if (result < 0) return writeFailure("cannot write the joined file", result);
        }
        if (cancel_) return writeFailure("join cancelled", AVERROR_EXIT);
        if (result != AVERROR_EOF)
            return writeFailure("segment " + fileName(inputs_[i]) + " cannot be read to its end", result);
        offset += end - start;
        segments[i].context.reset();
        segments[i].file.reset();
    }
    int result = av_write_trailer(out.get());
    // The muxer refuses an index larger than the room kept for it, and says nothing else
    // with this code once every packet is written.
    if (result == AVERROR(EINVAL) && room > 0 && !cancel_) outgrew_ = true;
    if (result < 0) return writeFailure("cannot finish the joined file", result);
    result = avio_closep(&out->pb);
    if (result < 0) return writeFailure("cannot close the joined file", result);
    return {true, JoinErrorCode::none, {}};
}

}  // namespace

JoinOutcome remuxSegments(const std::vector<std::string>& inputs, const std::string& output,
                          const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                          IndexRoom room) {
    quietFfmpegLog();
    std::vector<Segment> segments;
    std::uint64_t samples = 0;
    if (auto refused = openSegments(inputs, cancel, segments, samples)) return *refused;

    JoinWriter writer(inputs, join::partialPath(output), progress, cancel);
    // The muxer takes the room as an int; beyond that the index is moved afterwards.
    const std::uint64_t kept = samples * room.bytesPerSample + room.fixedBytes;
    auto outcome = writer.write(segments, kept < std::uint64_t(INT_MAX) ? kept : 0);
    if (writer.indexOutgrewRoom()) {
        if (auto refused = openSegments(inputs, cancel, segments, samples)) return *refused;
        outcome = writer.write(segments, 0);
    }
    if (!outcome.ok) return outcome;
    return join::finish(output, progress, writer.reported());
}

}  // namespace media
