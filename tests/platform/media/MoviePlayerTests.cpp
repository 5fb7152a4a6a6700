#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "MediaFixtures.h"
#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "media/MoviePlayer.h"
#include "support/CertificateAuthority.h"
#include "support/FixtureServer.h"
#include "support/IoWait.h"
#include "support/ScopedNetworkSettings.h"

namespace {

using media::MoviePlaybackState;

// A loopback port that takes connections into its backlog and never answers.
class StalledServer {
public:
    StalledServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~StalledServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port that nothing listens on.
int closedPort() {
    StalledServer server;
    return server.port();
}

// What a player announced, in order.
struct PlayerWatch {
    explicit PlayerWatch(const std::shared_ptr<media::MoviePlayer>& player) : player_(player) {
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.addObserver(
            media::MoviePlayerPlaybackStateDidChangeNotification,
            [this](const foundation::Notification& n) {
                EXPECT_TRUE(dispatch::MainQueue::shared().isMainThread());
                if (n.object.get() == player_.get()) states.push_back(player_->playbackState());
            },
            this);
        center.addObserver(
            media::MoviePlayerPlaybackDidFinishNotification,
            [this](const foundation::Notification& n) {
                if (n.object.get() != player_.get()) return;
                reason = std::any_cast<media::MovieFinishReason>(n.userInfo.at(media::MoviePlayerFinishReasonKey));
                auto error = n.userInfo.find(media::MoviePlayerErrorKey);
                if (error != n.userInfo.end()) this->error = std::any_cast<std::string>(error->second);
            },
            this);
    }
    ~PlayerWatch() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

    std::shared_ptr<media::MoviePlayer> player_;
    std::vector<MoviePlaybackState> states;
    std::optional<media::MovieFinishReason> reason;
    std::string error;
};

class MoviePlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new mediatest::ScratchFolder;
        makeSegment(folder_->file("movie.mp4"), {.seconds = 3.0, .fastStart = true});
        makeSegment(folder_->file("index-last.mp4"), {.seconds = 3.0});
        makeSegment(folder_->file("fragmented.mp4"), {.seconds = 3.0, .fragmented = true});
        movie_ = new std::string(mediatest::readBytes(folder_->file("movie.mp4")));
        indexLast_ = new std::string(mediatest::readBytes(folder_->file("index-last.mp4")));
        fragmented_ = new std::string(mediatest::readBytes(folder_->file("fragmented.mp4")));
    }
    static void TearDownTestSuite() {
        delete folder_;
        delete movie_;
        delete indexLast_;
        delete fragmented_;
    }
    static void makeSegment(const std::string& path, const mediatest::SegmentSpec& spec) {
        mediatest::makeSegment(path, spec);
    }

    // Serves `body` at every path.
    static std::unique_ptr<testsupport::FixtureServer> serve(std::string body) {
        return std::make_unique<testsupport::FixtureServer>(
            [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
                response.set_content(body, "video/mp4");
            });
    }

    static mediatest::ScratchFolder* folder_;
    static std::string* movie_;
    static std::string* indexLast_;
    static std::string* fragmented_;
};

mediatest::ScratchFolder* MoviePlayerTest::folder_ = nullptr;
std::string* MoviePlayerTest::movie_ = nullptr;
std::string* MoviePlayerTest::indexLast_ = nullptr;
std::string* MoviePlayerTest::fragmented_ = nullptr;

TEST_F(MoviePlayerTest, PlaysAMovieOverHttpToTheEndAndAgainFromTheStart) {
    auto server = serve(*movie_);
    auto player = media::MoviePlayer::create(server->origin() + "/replay/movie.mp4");
    PlayerWatch watch(player);
    player->setScalingMode(media::MovieScalingMode::fill);
    EXPECT_EQ(player->view()->contentMode(), ui::ContentMode::ScaleToFill);
    player->prepareToPlay();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::playing);

    ASSERT_TRUE(testsupport::waitFor([&] { return player->currentPlaybackTime() > 1.0; }));
    EXPECT_GT(player->framesShown(), 0);
    ASSERT_TRUE(player->view()->image());
    EXPECT_EQ(player->view()->image()->pixelWidth(), 160);
    EXPECT_EQ(player->view()->image()->pixelHeight(), 120);
    EXPECT_NEAR(player->duration(), 3.0, 0.1);
    double halfway = player->currentPlaybackTime();

    ASSERT_TRUE(testsupport::waitFor([&] { return watch.reason.has_value(); }));
    EXPECT_EQ(*watch.reason, media::MovieFinishReason::playbackEnded);
    EXPECT_EQ(watch.states, (std::vector{MoviePlaybackState::playing, MoviePlaybackState::stopped}));
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
    EXPECT_GT(player->currentPlaybackTime(), halfway);
    EXPECT_NEAR(player->currentPlaybackTime(), 3.0, 0.1);
    EXPECT_GE(player->framesShown(), 40);
    EXPECT_TRUE(player->lastError().empty());

    // Playing after the end starts again from the beginning.
    player->play();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::playing);
    EXPECT_LT(player->currentPlaybackTime(), 1.0);
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() > 3; }));
    player->stop();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    EXPECT_EQ(watch.states, (std::vector{MoviePlaybackState::playing, MoviePlaybackState::stopped,
                                         MoviePlaybackState::playing, MoviePlaybackState::stopped}));
}

// A broadcast of one segment is stored and replayed as it was recorded: in fragments.
TEST_F(MoviePlayerTest, PlaysMoviesWithTheIndexLastOrInFragmentsToTheirEnd) {
    struct Case {
        const char* name;
        const std::string* bytes;
    } cases[] = {{"index last", indexLast_}, {"fragments as recorded", fragmented_}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = serve(*c.bytes);
        auto player = media::MoviePlayer::create(server->origin() + "/replay/movie.mp4");
        PlayerWatch watch(player);
        player->play();
        ASSERT_TRUE(testsupport::waitFor([&] { return watch.reason.has_value(); }));
        EXPECT_EQ(*watch.reason, media::MovieFinishReason::playbackEnded) << watch.error;
        EXPECT_NEAR(player->duration(), 3.0, 0.1);
        EXPECT_NEAR(player->currentPlaybackTime(), 3.0, 0.1);
        EXPECT_GE(player->framesShown(), 40);
    }
}

TEST_F(MoviePlayerTest, PauseHoldsPlaybackAndPlayResumesIt) {
    auto server = serve(*movie_);
    auto player = media::MoviePlayer::create(server->origin() + "/movie.mp4");
    PlayerWatch watch(player);
    player->setShouldAutoplay(false);
    player->prepareToPlay();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
    player->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() > 2; }));
    player->pause();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::paused);
    player->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.reason.has_value(); }));
    EXPECT_EQ(*watch.reason, media::MovieFinishReason::playbackEnded);
    EXPECT_EQ(watch.states, (std::vector{MoviePlaybackState::playing, MoviePlaybackState::paused,
                                         MoviePlaybackState::playing, MoviePlaybackState::stopped}));
}

TEST_F(MoviePlayerTest, BadContentEndsInAClearErrorWithoutHanging) {
    StalledServer stalled;
    auto garbage = serve(std::string(20000, '\x42'));
    auto cutIndex = serve(indexLast_->substr(0, indexLast_->size() / 2));
    auto cutData = serve(movie_->substr(0, movie_->size() / 3));
    // The whole length announced, a third of it sent, then nothing more until the end of the test.
    std::atomic<bool> holding{true};
    testsupport::FixtureServer stopsHalfway([&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(movie_->size(), "video/mp4", [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset < movie_->size() / 3) return sink.write(movie_->data() + offset, movie_->size() / 3 - offset);
            while (holding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
    // Let go before the server stops, however the test ends.
    struct LetGo {
        std::atomic<bool>& holding;
        ~LetGo() { holding = false; }
    } letGo{holding};
    struct Case {
        const char* name;
        std::optional<std::string> url;
        const char* message;
    } cases[] = {
        {"garbage", garbage->origin() + "/a.mp4", "cannot open the stream"},
        {"truncated without its index", cutIndex->origin() + "/a.mp4", "cannot open the stream"},
        {"truncated media data", cutData->origin() + "/a.mp4", "the stream ended after"},
        {"unreachable", "http://127.0.0.1:" + std::to_string(closedPort()) + "/a.mp4", "cannot open the stream"},
        {"stalled server", "http://127.0.0.1:" + std::to_string(stalled.port()) + "/a.mp4", "no data for 2 seconds"},
        {"stalled rtmp server", "rtmp://127.0.0.1:" + std::to_string(stalled.port()) + "/live/a",
         "no data for 2 seconds"},
        {"a server that stops halfway", stopsHalfway.origin() + "/a.mp4",
         "the stream broke off: no data for 2 seconds"},
        {"local file", "file://" + folder_->file("movie.mp4"), "scheme \"file\" are not played"},
        {"other scheme", "ftp://127.0.0.1/a.mp4", "scheme \"ftp\" are not played"},
        {"not a URL", "movie .mp4", "not a valid URL"},
        {"no address", std::nullopt, "no content address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = media::MoviePlayer::create(c.url);
        player->setIoTimeout(2);
        PlayerWatch watch(player);
        player->play();
        ASSERT_TRUE(testsupport::waitFor([&] { return watch.reason.has_value(); }));
        EXPECT_EQ(*watch.reason, media::MovieFinishReason::playbackError);
        EXPECT_NE(watch.error.find(c.message), std::string::npos) << watch.error;
        EXPECT_EQ(player->lastError(), watch.error);
        EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
    }
}

// A damaged timestamp far ahead leaves nothing to show until then: that is a stall, which ends
// in the playback error, whereas a gap shorter than the stall time-out is waited out.
TEST_F(MoviePlayerTest, ATimestampJumpPastTheStallTimeOutEndsInAPlaybackError) {
    struct Case {
        const char* name;
        const char* jump;  // seconds added to every picture from the second one on
        std::optional<std::string> error;
    } cases[] = {
        {"jump of 237 seconds", "237", "the stream's time jumps from "},
        {"gap of half a second", "0.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder_->file(std::string("jump-") + c.jump + ".mp4");
        makeSegment(path,
                    {.seconds = 2.0, .videoFilter = std::string("setpts='if(gte(N,15),PTS+") + c.jump + "/TB,PTS)'"});
        auto server = serve(mediatest::readBytes(path));
        auto player = media::MoviePlayer::create(server->origin() + "/replay/jump.mp4");
        player->setIoTimeout(2);
        PlayerWatch watch(player);
        player->play();
        ASSERT_TRUE(testsupport::waitFor([&] { return watch.reason.has_value(); }));
        EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
        if (c.error) {
            EXPECT_EQ(*watch.reason, media::MovieFinishReason::playbackError);
            EXPECT_EQ(watch.error.rfind(*c.error, 0), 0u) << watch.error;
            EXPECT_NE(watch.error.find(" to 238.00 seconds"), std::string::npos) << watch.error;
            // The second before the jump was shown.
            EXPECT_GE(player->framesShown(), 15);
            EXPECT_LT(player->framesShown(), 30);
        } else {
            EXPECT_EQ(*watch.reason, media::MovieFinishReason::playbackEnded) << watch.error;
            EXPECT_EQ(player->framesShown(), 30);
            EXPECT_NEAR(player->currentPlaybackTime(), 2.5, 0.1);
        }
    }
}

// A file whose sound ends early plays to its end: the picture carries the position on.
TEST_F(MoviePlayerTest, PositionFollowsThePictureOnceTheSoundHasEnded) {
    const auto path = folder_->file("short-sound.mp4");
    makeSegment(path, {.seconds = 2.0, .soundSeconds = 0.5});
    auto server = serve(mediatest::readBytes(path));
    auto player = media::MoviePlayer::create(server->origin() + "/replay/short-sound.mp4");
    PlayerWatch watch(player);
    player->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return player->currentPlaybackTime() > 1.0 || watch.reason; }));
    EXPECT_FALSE(watch.reason.has_value()) << watch.error;
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.reason.has_value(); }));
    EXPECT_EQ(*watch.reason, media::MovieFinishReason::playbackEnded) << watch.error;
    EXPECT_TRUE(player->lastError().empty()) << player->lastError();
    EXPECT_EQ(player->framesShown(), 30);
    EXPECT_NEAR(player->currentPlaybackTime(), 2.0, 0.1);
}

// The first picture shows as soon as it is decoded, not once the next one has been read. Here
// no other picture follows, only two seconds of sound, which the player plays in real time.
TEST_F(MoviePlayerTest, TheFirstPictureShowsBeforeTheSoundAfterIt) {
    const auto path = folder_->file("one-picture.mp4");
    makeSegment(path, {.seconds = 2.0, .videoFilter = "trim=end_frame=1"});
    ASSERT_EQ(mediatest::probe(path).videoPackets, 1);
    auto server = serve(mediatest::readBytes(path));
    auto player = media::MoviePlayer::create(server->origin() + "/replay/one-picture.mp4");
    PlayerWatch watch(player);
    player->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return player->view()->image() != nullptr || watch.reason; }));
    EXPECT_FALSE(watch.reason.has_value()) << watch.error;
    EXPECT_LT(player->currentPlaybackTime(), 1.0);
}

TEST_F(MoviePlayerTest, StopWhileWaitingForAStalledServerReturnsAtOnce) {
    StalledServer stalled;
    auto player = media::MoviePlayer::create("http://127.0.0.1:" + std::to_string(stalled.port()) + "/a.mp4");
    PlayerWatch watch(player);
    player->play();
    // Destroying the player later must not wait for the 10-second time-out either.
    auto started = std::chrono::steady_clock::now();
    player->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(watch.reason.has_value());
    EXPECT_EQ(watch.states, (std::vector{MoviePlaybackState::playing, MoviePlaybackState::stopped}));
}

TEST_F(MoviePlayerTest, HttpsCertificatesAreVerified) {
    testsupport::CertificateAuthority authority;
    auto serveWith = [&](testsupport::ServerIdentity identity) {
        return std::make_unique<testsupport::FixtureServer>(
            identity,
            [](const httplib::Request&, httplib::Response& response) { response.set_content(*movie_, "video/mp4"); });
    };
    auto good = serveWith(authority.issue({"localhost"}, {"127.0.0.1"}));
    auto wrongName = serveWith(authority.issue({"other.example"}, {}));
    // The authority trusted through a file given to the player, or through the network
    // settings as the app trusts its platform's, or not at all.
    enum class Trust { none, file, settings };
    struct Case {
        const char* name;
        std::string url;
        Trust trust;
        bool plays;
    } cases[] = {
        {"trusted by file", good->origin() + "/movie.mp4", Trust::file, true},
        {"trusted by the network settings", good->origin() + "/movie.mp4", Trust::settings, true},
        {"unknown authority", good->origin() + "/movie.mp4", Trust::none, false},
        {"certificate for another host", wrongName->origin() + "/movie.mp4", Trust::file, false},
        {"another host, trusted by the network settings", wrongName->origin() + "/movie.mp4", Trust::settings, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropped again at the end of the case, also when an assertion ends the test early.
        std::optional<testsupport::ScopedTrustedCa> trusted;
        if (c.trust == Trust::settings) {
            trusted.emplace(authority.certificateFile());
            ASSERT_TRUE(trusted->added()) << trusted->error();
        }
        auto player = media::MoviePlayer::create(c.url);
        if (c.trust == Trust::file) player->setCertificateAuthorityFile(authority.certificateFile());
        player->setIoTimeout(5);
        player->play();
        ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() > 2 || !player->lastError().empty(); }));
        if (c.plays) {
            EXPECT_TRUE(player->lastError().empty()) << player->lastError();
        } else {
            EXPECT_NE(player->lastError().find("cannot open the stream"), std::string::npos) << player->lastError();
            EXPECT_EQ(player->framesShown(), 0);
        }
        player->stop();
    }
    // Once the settings drop the authority, a new player no longer trusts it.
    auto player = media::MoviePlayer::create(good->origin() + "/movie.mp4");
    player->setIoTimeout(5);
    player->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() > 2 || !player->lastError().empty(); }));
    EXPECT_NE(player->lastError().find("cannot open the stream"), std::string::npos) << player->lastError();
    player->stop();
}

}  // namespace
