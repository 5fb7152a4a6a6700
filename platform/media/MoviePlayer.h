#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "media/MoviePlayerView.h"

namespace media {

enum class MoviePlaybackState {
    stopped = 0,
    playing = 1,
    paused = 2,
    interrupted = 3,
    seekingForward = 4,
    seekingBackward = 5
};
enum class MovieScalingMode { none = 0, aspectFit = 1, aspectFill = 2, fill = 3 };
enum class MovieFinishReason { playbackEnded = 0, playbackError = 1, userExited = 2 };

// Posted, with the player as object, on the main thread whenever playbackState() changes.
inline constexpr const char* MoviePlayerPlaybackStateDidChangeNotification =
    "MPMoviePlayerPlaybackStateDidChangeNotification";
// Posted, with the player as object, when playback ends by itself or fails. userInfo holds the
// reason (MovieFinishReason) under MoviePlayerFinishReasonKey and, for a failure, the message
// (std::string) under MoviePlayerErrorKey.
inline constexpr const char* MoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char* MoviePlayerFinishReasonKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
inline constexpr const char* MoviePlayerErrorKey = "error";

// Plays a stream or file from an rtmp, rtmps, http or https address (FLV, HLS, MPEG-TS or MP4
// inside): demuxes and decodes on its own thread, paces the pictures into view() by their
// timestamps, and lets decoded sound drive the playback clock into a silent sink (where the
// sound ends before the picture, the pictures carry the clock on). Any other
// address fails with a clear error before anything is opened. Reading gives up after the I/O
// time-out without data, so a stalled server ends in an error rather than a hang; content
// whose timestamps jump further ahead than that time-out ends in an error as well.
// Main thread only; the notifications arrive there.
class MoviePlayer : public std::enable_shared_from_this<MoviePlayer> {
public:
    // `contentUrl` may be absent (then nothing plays).
    static std::shared_ptr<MoviePlayer> create(std::optional<std::string> contentUrl);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    const std::optional<std::string>& contentUrl() const { return contentUrl_; }
    const std::shared_ptr<MoviePlayerView>& view() const { return view_; }

    bool shouldAutoplay() const { return shouldAutoplay_; }
    void setShouldAutoplay(bool on) { shouldAutoplay_ = on; }
    MovieScalingMode scalingMode() const { return scalingMode_; }
    void setScalingMode(MovieScalingMode mode);
    // Seconds without data after which opening or reading fails (10 by default); also the
    // longest wait for the next content to come due.
    void setIoTimeout(double seconds) { ioTimeout_ = seconds; }
    // Certificates of https and rtmps servers are always verified, against the system's
    // authorities and those the network settings trust, unless a PEM file of others is
    // given here.
    void setCertificateAuthorityFile(std::string path) { caFile_ = std::move(path); }

    // Starts playing at once when autoplay is on; otherwise play() opens the content.
    void prepareToPlay();
    // From the start when stopped (also after the end), from where it was when paused.
    void play();
    void pause();
    // Ends playback and closes the connection; the position goes back to 0.
    void stop();

    MoviePlaybackState playbackState() const { return state_; }
    // Seconds from the start of the content to what is being played.
    double currentPlaybackTime() const;
    // The content's length in seconds once known; 0 for live streams and before opening.
    double duration() const { return duration_; }
    // Why the last playback failed; empty when it did not.
    const std::string& lastError() const { return lastError_; }
    // Pictures shown since the last play from the start.
    int framesShown() const { return framesShown_; }

private:
    struct Session;
    explicit MoviePlayer(std::optional<std::string> contentUrl);

    void setState(MoviePlaybackState state);
    void finish(MovieFinishReason reason, std::string error);
    void endSession();
    void run(std::shared_ptr<Session> session, std::string url, double timeout, std::string caFile);

    std::optional<std::string> contentUrl_;
    std::shared_ptr<MoviePlayerView> view_;
    bool shouldAutoplay_ = true;
    MovieScalingMode scalingMode_ = MovieScalingMode::aspectFit;
    double ioTimeout_ = 10;
    std::string caFile_;
    MoviePlaybackState state_ = MoviePlaybackState::stopped;
    double duration_ = 0;
    double endPosition_ = 0;
    std::string lastError_;
    int framesShown_ = 0;
    std::shared_ptr<Session> session_;
    std::thread thread_;
};

}  // namespace media
