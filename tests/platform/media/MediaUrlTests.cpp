#include <gtest/gtest.h>

#include "media/MediaUrl.h"

namespace {

TEST(MediaUrlTest, OnlyStreamingSchemesWithAHostArePlayable) {
    struct Case {
        const char* url;
        const char* scheme;  // null: refused before any scheme check
        bool playable;
        bool publishable;
    } cases[] = {
        {"rtmp://live.example/app/room1", "rtmp", true, true},
        {"RTMPS://live.example/app/room1", "rtmps", true, true},
        {"https://cdn.example/replay.m3u8", "https", true, false},
        {"http://cdn.example/replay.mp4", "http", true, false},
        {"file:///etc/passwd", "file", false, false},
        {"pipe:0", "pipe", false, false},
        {"rtmp:///app/room1", nullptr, false, false},
        {"not a url", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto scheme = media::mediaScheme(c.url);
        if (!c.scheme) {
            EXPECT_FALSE(scheme);
            continue;
        }
        ASSERT_TRUE(scheme);
        EXPECT_EQ(*scheme, c.scheme);
        EXPECT_EQ(media::isPlayableScheme(*scheme), c.playable);
        EXPECT_EQ(media::isPublishScheme(*scheme), c.publishable);
    }
}

TEST(MediaUrlTest, RedactedAddressesLeaveOutTheQueryAndUser) {
    EXPECT_EQ(media::redactedMediaUrl("rtmp://push.example:1935/live/room1?txSecret=abc123&txTime=5F"),
              "rtmp://push.example:1935/live/room1?…");
    EXPECT_EQ(media::redactedMediaUrl("rtmp://user:secret@push.example/live/room1"), "rtmp://push.example/live/room1");
    EXPECT_EQ(media::redactedMediaUrl("no url"), "(invalid address)");
}

}  // namespace
