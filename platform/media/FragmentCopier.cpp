#include "media/FragmentCopier.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "media/FragmentedMp4.h"
#include "media/Mp4IndexWriter.h"

namespace media {

namespace {

constexpr std::int64_t kMicroseconds = 1000000;
// Beyond this the joined timeline's sums could overflow; such segments are left to the remux,
// which refuses them.
constexpr std::int64_t kTimestampLimit = std::int64_t(1) << 52;

// `value` * `num` / `den`, rounded to the nearest, halves away from zero.
std::int64_t rescale(std::int64_t value, std::int64_t num, std::int64_t den) {
    const __int128 product = static_cast<__int128>(value) * num;
    const __int128 half = den / 2;
    return static_cast<std::int64_t>(product >= 0 ? (product + half) / den : (product - half) / den);
}

using join::fileName;

// Whether every segment holds the first one's tracks, in order, with the same set-ups.
bool sameTracks(const std::vector<FragmentedMp4>& segments) {
    const auto& first = segments.front().tracks;
    for (const auto& segment : segments) {
        if (segment.tracks.size() != first.size()) return false;
        for (std::size_t t = 0; t < first.size(); ++t) {
            const auto& a = first[t];
            const auto& b = segment.tracks[t];
            if (a.handler != b.handler || a.timescale != b.timescale || a.sampleDescriptions != b.sampleDescriptions ||
                b.samples.empty())
                return false;
        }
    }
    return true;
}

// The duration most of a track's samples have: a sound frame's, or a picture's at the
// camera's rate.
std::uint32_t usualDuration(const std::vector<FragmentedMp4::Sample>& samples) {
    std::unordered_map<std::uint32_t, std::size_t> counts;
    std::pair<std::uint32_t, std::size_t> usual{0, 0};
    for (const auto& sample : samples) {
        const std::size_t count = ++counts[sample.duration];
        if (count > usual.second) usual = {sample.duration, count};
    }
    return usual.first;
}

// The segments' samples on one timeline: each segment starts where the previous one's
// longest track ended, and each track's decoding times strictly increase (a segment's
// first sound may reach back into the previous one). A track ends a whole sample after
// its last one starts, as players play it: the recorder gives the last sound frame only
// the length of the sound it encoded, but it decodes to a whole frame. None when the
// times do not fit.
std::optional<std::vector<JoinedTrack>> joinTimelines(const std::vector<FragmentedMp4>& segments) {
    const auto& firstTracks = segments.front().tracks;
    std::vector<JoinedTrack> joined(firstTracks.size());
    std::vector<std::uint32_t> usual(firstTracks.size());
    for (std::size_t t = 0; t < joined.size(); ++t) {
        joined[t].setup = &firstTracks[t];
        usual[t] = usualDuration(firstTracks[t].samples);
    }
    std::int64_t offset = 0;  // where the segment begins in the joined file, in microseconds
    for (const auto& segment : segments) {
        std::int64_t start = std::numeric_limits<std::int64_t>::max();
        std::int64_t end = std::numeric_limits<std::int64_t>::min();
        for (std::size_t t = 0; t < segment.tracks.size(); ++t) {
            const auto& track = segment.tracks[t];
            const auto& first = track.samples.front();
            start = std::min(start, rescale(first.dts + first.compositionOffset, kMicroseconds, track.timescale));
            std::int64_t shownUntil = std::numeric_limits<std::int64_t>::min();
            for (const auto& sample : track.samples)
                shownUntil = std::max(shownUntil, sample.dts + sample.compositionOffset);
            end = std::max(end, rescale(shownUntil + usual[t], kMicroseconds, track.timescale));
        }
        end = std::max(end, start);
        for (std::size_t t = 0; t < segment.tracks.size(); ++t) {
            const auto& track = segment.tracks[t];
            auto& samples = joined[t].samples;
            const std::int64_t shift = rescale(offset - start, track.timescale, kMicroseconds);
            if (shift <= -kTimestampLimit || shift >= kTimestampLimit) return std::nullopt;
            for (auto sample : track.samples) {
                std::int64_t shown = sample.dts + sample.compositionOffset + shift;
                sample.dts += shift;
                if (!samples.empty() && sample.dts <= samples.back().dts) sample.dts = samples.back().dts + 1;
                sample.compositionOffset = static_cast<std::int32_t>(std::max(shown, sample.dts) - sample.dts);
                samples.push_back(sample);
            }
        }
        offset += end - start;
    }
    // Each sample lasts until the next; the last a whole sample.
    for (std::size_t t = 0; t < joined.size(); ++t) {
        auto& samples = joined[t].samples;
        for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
            const std::int64_t lasts = samples[i + 1].dts - samples[i].dts;
            if (lasts > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
            samples[i].duration = static_cast<std::uint32_t>(lasts);
        }
        samples.back().duration = usual[t];
    }
    return joined;
}

// One piece of media to copy: `length` bytes at `offset` of segment `segment`.
struct Piece {
    std::size_t segment;
    std::uint64_t offset;
    std::uint64_t length;
};

class Copy {
public:
    Copy(const std::vector<std::string>& inputs, std::string partial, const std::function<void(double)>& progress,
         const std::atomic<bool>& cancel)
        : inputs_(inputs), partial_(std::move(partial)), progress_(progress), cancel_(cancel) {}
    ~Copy() {
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
    }

    JoinOutcome run(const std::vector<std::uint8_t>& head, const std::vector<Piece>& pieces, std::uint64_t total) {
        out_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out_ < 0) return writeFailure("cannot create " + fileName(partial_));
        if (!writeAll(head.data(), head.size())) return writeFailure("cannot write the joined file");
        // Small enough for the progress to move in steps and a cancel to be seen soon.
        const std::uint64_t step = std::clamp<std::uint64_t>(total / 128, 1024, 8 * 1024 * 1024);
        std::uint64_t copied = 0;
        std::size_t openSegment = SIZE_MAX;
        for (const auto& piece : pieces) {
            if (piece.segment != openSegment) {
                if (in_ >= 0) ::close(in_);
                in_ = ::open(inputs_[piece.segment].c_str(), O_RDONLY | O_CLOEXEC);
                if (in_ < 0) return readFailure(piece.segment);
                openSegment = piece.segment;
            }
            for (std::uint64_t done = 0; done < piece.length;) {
                if (cancel_) return cancelled();
                const std::uint64_t length = std::min(step, piece.length - done);
                const int result = copyRange(piece.offset + done, length);
                if (result < 0) return writeFailure("cannot write the joined file");
                if (result == 0) return readFailure(piece.segment);
                done += length;
                copied += length;
                report(double(copied) / double(std::max<std::uint64_t>(total, 1)));
            }
        }
        if (cancel_) return cancelled();
        const int closed = ::close(out_);
        out_ = -1;
        if (closed != 0) return writeFailure("cannot close the joined file");
        return {true, JoinErrorCode::none, {}};
    }

    double reported() const { return reported_; }

private:
    // Copies `length` bytes from `at` in the open segment to the end of the joined file:
    // 1 when done, 0 when the segment ends early, -1 on a write error (errno set).
    int copyRange(std::uint64_t at, std::uint64_t length) {
        auto in = static_cast<off_t>(at);
        while (length > 0 && kernelCopies_) {
            const ssize_t moved = ::copy_file_range(in_, &in, out_, nullptr, length, 0);
            if (moved > 0) {
                length -= std::uint64_t(moved);
                continue;
            }
            if (moved == 0) return 0;
            if (errno == EINTR) continue;
            // Between file systems, or where the kernel cannot: copied through a buffer.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
            kernelCopies_ = false;
        }
        if (length > 0 && buffer_.empty()) buffer_.resize(1024 * 1024);
        while (length > 0) {
            const ssize_t got = ::pread(in_, buffer_.data(), std::min<std::uint64_t>(length, buffer_.size()), in);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return 0;
            if (!writeAll(buffer_.data(), std::size_t(got))) return -1;
            in += got;
            length -= std::uint64_t(got);
        }
        return 1;
    }

    bool writeAll(const std::uint8_t* data, std::size_t length) {
        while (length > 0) {
            const ssize_t written = ::write(out_, data, length);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            data += written;
            length -= std::size_t(written);
        }
        return true;
    }

    void report(double fraction) {
        if (!progress_ || fraction - reported_ < 0.01) return;
        reported_ = fraction;
        progress_(fraction);
    }

    void discard() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        std::remove(partial_.c_str());
    }
    JoinOutcome cancelled() {
        discard();
        return JoinOutcome::cancelled();
    }
    JoinOutcome writeFailure(const std::string& what) {
        const std::string reason = std::strerror(errno);
        discard();
        if (cancel_) return JoinOutcome::cancelled();
        return JoinOutcome::failure(JoinErrorCode::writeFailed, what + ": " + reason);
    }
    JoinOutcome readFailure(std::size_t segment) {
        discard();
        return JoinOutcome::failure(JoinErrorCode::writeFailed,
                                    "segment " + fileName(inputs_[segment]) + " cannot be read to its end");
    }

    const std::vector<std::string>& inputs_;
    const std::string partial_;
    const std::function<void(double)>& progress_;
    const std::atomic<bool>& cancel_;
    int out_ = -1;
    int in_ = -1;
    bool kernelCopies_ = true;
    std::vector<std::uint8_t> buffer_;
    double reported_ = -1;
};

}  // namespace

std::optional<JoinOutcome> copyFragments(const std::vector<std::string>& inputs, const std::string& output,
                                         const std::function<void(double)>& progress, const std::atomic<bool>& cancel) {
    if (inputs.empty()) return std::nullopt;
    std::vector<FragmentedMp4> segments;
    for (const auto& input : inputs) {
        if (cancel) return JoinOutcome::cancelled();
        auto segment = FragmentedMp4::read(input);
        if (!segment) return std::nullopt;
        segments.push_back(std::move(*segment));
    }
    if (!sameTracks(segments)) return std::nullopt;
    auto tracks = joinTimelines(segments);
    if (!tracks) return std::nullopt;

    // The media lies in the joined file as in the segments: each run, whole, in file order.
    std::vector<Piece> pieces;
    std::uint64_t media = 0;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        for (const auto& run : segments[s].runs) {
            (*tracks)[run.track].chunks.push_back({media, static_cast<std::uint32_t>(run.samples)});
            if (!pieces.empty() && pieces.back().segment == s &&
                pieces.back().offset + pieces.back().length == run.offset)
                pieces.back().length += run.length;
            else
                pieces.push_back({s, run.offset, run.length});
            media += run.length;
        }
    }
    auto head = writeMp4Head(*tracks, media);
    if (!head) return std::nullopt;

    Copy copy(inputs, join::partialPath(output), progress, cancel);
    auto outcome = copy.run(*head, pieces, media);
    if (!outcome.ok) return outcome;
    return join::finish(output, progress, copy.reported());
}

}  // namespace media
