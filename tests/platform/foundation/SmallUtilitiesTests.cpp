/*
 * Checks the MD5, UUID and date helpers against fixed values, a fixed form or the system clock.
 * The date tests set the time zone for a scope before each conversion, since the same moment falls
 * on different days in different zones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>

#include "foundation/Dates.h"
#include "foundation/Md5.h"
#include "foundation/Uuid.h"
#include "support/ScopedTimeZone.h"

using foundation::Dates;

namespace {

TEST(Md5Test, MatchesTheReferenceVectors) {
    // The lengths matter as well as the text. MD5 works in 64-byte blocks: 62 characters fit in
    // one, but the padding and length spill into a second, and 80 characters fill more than one by
    // themselves.
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(foundation::Md5::hex(text), digest);
    }
    // One zero byte is input like any other, and its digest differs from that of empty text.
    EXPECT_EQ(foundation::Md5::hex(std::string_view("\0", 1)), "93b885adfe0da089cdf634904fd59f71");
}

TEST(UuidTest, IsRandomVersionFourInUpperCase) {
    // The fixed 4 is the version, and the 8, 9, A or B that opens the fourth group is the variant;
    // the other digits are free.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto uuid = foundation::Uuid::generate();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    // A set drops duplicates, so 200 entries mean that no value was repeated.
    EXPECT_EQ(seen.size(), 200u);
}

using TimeZone = testsupport::ScopedTimeZone;

TEST(DatesTest, LocalDayFollowsTheTimeZone) {
    // 2024-02-29 20:30:00 UTC.
    const double moment = 1709238600;
    // Kiritimati is 14 hours ahead, so it is 10:30 on 1 March there. The sign in Etc/GMT+12 is
    // reversed: it lies 12 hours behind UTC, at 08:30 on 29 February.
    const std::pair<const char*, const char*> cases[] = {
        {"UTC", "20240229"},
        {"Asia/Shanghai", "20240301"},     // 04:30 the next morning
        {"America/New_York", "20240229"},  // 15:30
        {"Pacific/Kiritimati", "20240301"},
        {"Etc/GMT+12", "20240229"},
    };
    for (const auto& [zone, day] : cases) {
        SCOPED_TRACE(zone);
        TimeZone tz(zone);
        EXPECT_EQ(Dates::localDayString(moment), day);
    }
    TimeZone tz("UTC");
    EXPECT_EQ(Dates::localDayString(0), "19700101");
    // Half a second before the epoch belongs to 31 December. Cutting the fraction towards zero
    // would give 1 January 1970.
    EXPECT_EQ(Dates::localDayString(-0.5), "19691231");
    // A moment that is not a number has no day and gives an empty string.
    EXPECT_EQ(Dates::localDayString(std::nan("")), "");
}

TEST(DatesTest, LocalDateFollowsItsPatternAndTheTimeZone) {
    struct Case {
        const char* zone;
        double moment;
        const char* pattern;
        const char* text;
    };
    // 1500000000 is 02:40 UTC on 14 July 2017, which is 22:40 the evening before in New York.
    // Single letters such as "y M d" are not fields and stay as written, like other text.
    for (const auto& c : {Case{"Asia/Shanghai", 1500000000, "yyyy.MM.dd", "2017.07.14"},
                          Case{"UTC", 1500000000, "yyyy.MM.dd", "2017.07.14"},
                          Case{"America/New_York", 1500000000, "yyyy.MM.dd HH:mm:ss", "2017.07.13 22:40:00"},
                          Case{"UTC", 0, "dd/MM/yyyy, y M d", "01/01/1970, y M d"}, Case{"UTC", 1709238600, "", ""},
                          Case{"UTC", std::nan(""), "yyyy", ""}}) {
        SCOPED_TRACE(c.pattern);
        TimeZone tz(c.zone);
        EXPECT_EQ(Dates::localDateString(c.moment, c.pattern), c.text);
    }
}

TEST(DatesTest, NowAgreesWithTheSystemClock) {
    // The precise system clock: time() reads a coarse one, which may lag a few milliseconds
    // behind across a second's boundary.
    auto systemSeconds = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    // The order of the four readings matters: the two under test must lie between the outer ones
    // for the bounds to hold.
    double before = systemSeconds();
    double now = Dates::nowSeconds();
    int64_t millis = Dates::nowMilliseconds();
    double after = systemSeconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    // Milliseconds are whole, so the bounds are rounded down too: a start at 5000.9 ms must still
    // accept a reading of 5000.
    EXPECT_GE(millis, static_cast<int64_t>(std::floor(before * 1000)));
    EXPECT_LE(millis, static_cast<int64_t>(std::floor(after * 1000)));
}

}  // namespace
