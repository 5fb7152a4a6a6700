/*
 * Checks the two rules behind recorded segments: which stream names may become part of a file
 * path, and how a recorder's length in seconds turns into a whole count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "QVSite/Host/RecordingSegments.h"

using namespace QVSite;

TEST(RecordingSegmentsTest, OnlyPlainStreamNamesNameAFile) {
    // 128 characters is the longest accepted name; one more is refused.
    const std::string longest(128, 'a');
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"live-7_A", true}, {longest, true}, {"", false},    {longest + "a", false},          {"../x", false},
        {"a/b", false},     {"..", false},   {"a b", false}, {std::string("a\0b", 3), false}, {"直播", false},
        {"x.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingSegments::isSafeStreamName(c.name), c.safe);
        // An unsafe name yields no path at all, rather than a cleaned-up one.
        EXPECT_EQ(RecordingSegments::segmentPath("/d", c.name, 0).has_value(), c.safe);
    }
    EXPECT_EQ(RecordingSegments::segmentPath("/home/u/Documents", "live-7", 0), "/home/u/Documents/live-70.mp4");
    EXPECT_EQ(RecordingSegments::segmentPath("/home/u/Documents", "live-7", 12), "/home/u/Documents/live-712.mp4");
}

// Converting NaN or a double outside the integer's range is undefined in C++, so such values need
// their own results: NaN and negatives give 0, and 2^63 or more gives the maximum. 2^62 still fits
// and comes through exactly.
TEST(RecordingSegmentsTest, LengthsAreCutToWholeSecondsAndNeverNegative) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        double seconds;
        std::int64_t whole;
    };
    const Case cases[] = {
        {2.9, 2},
        {3.0, 3},
        {0.99, 0},
        {0, 0},
        {-0.5, 0},
        {-7, 0},
        {std::nan(""), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::infinity(), max},
        {1e30, max},
        {9223372036854775807.0, max},  // rounds up to 2^63 as a double
        {4611686018427387904.0, 4611686018427387904},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(RecordingSegments::wholeSeconds(c.seconds), c.whole);
    }
}
