/*
 * Plays streams from a local RTMP server through the movie player, both directly over RTMP and
 * through the server's HLS output, and checks that a stream nobody publishes is refused. The
 * playing tests go in a fixed order: server up, pattern published, stream seen to exist on the
 * server, and only then a player created. Every wait on a player also ends when it reports an
 * error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MediaFixtures.h"
#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "media/MoviePlayer.h"
#include "support/IoWait.h"
#include "support/RtmpServer.h"

namespace {

using media::MoviePlaybackState;

// Looks in the server's log for the publish entry. The closing quote is part of the search, so
// "room1" does not match an entry for "room10".
bool published(const testsupport::RtmpServer& server, const std::string& stream) {
    return server.errorLog().find("publish: name='" + stream + "'") != std::string::npos;
}

TEST(RtmpPlaybackTest, PlaysALiveStreamPublishedToTheServer) {
    testsupport::RtmpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorLog();
    auto publisher = mediatest::publishPattern(server.streamUrl("room1"), 30);
    ASSERT_TRUE(testsupport::waitFor([&] { return published(server, "room1"); })) << server.errorLog();

    auto player = media::MoviePlayer::create(server.streamUrl("room1"));
    player->setIoTimeout(testsupport::ioTimeoutSeconds);
    player->prepareToPlay();
    // An error ends the wait too, so a failed open shows its message on the next line instead of
    // running into the wait's limit.
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() >= 10 || !player->lastError().empty(); }));
    EXPECT_TRUE(player->lastError().empty()) << player->lastError();
    // Only prepareToPlay() was called, so this also checks that preparing is enough to start
    // playback.
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::playing);
    ASSERT_TRUE(player->view()->image());
    EXPECT_EQ(player->view()->image()->pixelWidth(), 160);
    // A live stream has no known length, which the player reports as 0.
    EXPECT_EQ(player->duration(), 0);
    player->stop();
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
}

TEST(RtmpPlaybackTest, AStreamWithoutPublisherIsRefusedAtOnce) {
    testsupport::RtmpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorLog();
    auto player = media::MoviePlayer::create(server.streamUrl("nobody"));
    // Kept well above the 15 seconds checked below, so a refusal that came only from this time-out
    // would fail the test.
    player->setIoTimeout(20);
    auto started = std::chrono::steady_clock::now();
    player->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return !player->lastError().empty(); }));
    // Turned away by the server, not by the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::stopped);
}

TEST(RtmpPlaybackTest, PlaysTheHlsOutputOfALiveStream) {
    testsupport::RtmpServer server({.hls = true});
    ASSERT_TRUE(server.isRunning()) << server.errorLog();
    auto publisher = mediatest::publishPattern(server.streamUrl("room2"), 30);
    // The playlist appears some time after publishing starts; a player opened earlier would find
    // nothing to fetch.
    ASSERT_TRUE(testsupport::waitFor([&] { return std::filesystem::exists(server.hlsPlaylist("room2")); }))
        << server.errorLog();

    auto player = media::MoviePlayer::create(server.hlsUrl("room2"));
    player->setIoTimeout(testsupport::ioTimeoutSeconds);
    player->play();
    ASSERT_TRUE(testsupport::waitFor([&] { return player->framesShown() >= 10 || !player->lastError().empty(); }));
    EXPECT_TRUE(player->lastError().empty()) << player->lastError();
    ASSERT_TRUE(player->view()->image());
    EXPECT_EQ(player->view()->image()->pixelHeight(), 120);
    player->stop();
}

}  // namespace
