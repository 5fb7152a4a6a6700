/*
 * Starts a statistics client with good and bad keys and reads back its configuration and the
 * captured console output. The first accepted start fixes the configuration, and later starts are
 * refused without changing it.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/Console.h"
#include "kits/UsageStatisticsClient.h"
#include "support/UsageStatisticsDriver.h"

namespace {

const std::string kKey = "0123456789abcdefABCDEF01";

}  // namespace

TEST(UsageStatisticsTest, ItStartsOnceWithAWellFormedKeyAndKeepsTheFirstConfiguration) {
    testsupport::UsageStatisticsDriver statistics;
    statistics.setLogEnabled(true);
    foundation::Console::Capture console;
    ASSERT_TRUE(statistics.start({kKey, "siteId_7"}));
    // This key is well formed too, so the only reason to refuse it is the earlier start.
    EXPECT_FALSE(statistics.start({"ffffffffffffffffffffffff", std::nullopt}));
    auto configuration = statistics.configuration();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->appKey, kKey);
    EXPECT_EQ(configuration->channelId, "siteId_7");
    // Refused calls are counted as well.
    EXPECT_EQ(statistics.startCalls(), 2);
    EXPECT_TRUE(console.contains("siteId_7"));
    EXPECT_TRUE(console.contains("already started"));
    // The channel is logged, but neither the accepted nor the refused key may appear in the
    // output.
    EXPECT_FALSE(console.contains(kKey));
    EXPECT_FALSE(console.contains("ffffffffffffffffffffffff"));
}

TEST(UsageStatisticsTest, AKeyThatIsNot24HexadecimalDigitsIsRefused) {
    kits::UsageStatisticsClient statistics;
    // An empty key, 23 digits, 25 digits, and 24 characters ending in a "g".
    for (const std::string key :
         {"", "0123456789abcdef0123456", "0123456789abcdef012345678", "0123456789abcdef0123456g"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(statistics.start({key, std::nullopt}));
        EXPECT_FALSE(statistics.isStarted());
        EXPECT_FALSE(statistics.configuration());
    }
    // Refused keys do not use up the single start.
    EXPECT_TRUE(statistics.start({kKey, std::nullopt}));
    EXPECT_FALSE(statistics.configuration()->channelId);
}

TEST(UsageStatisticsTest, WithLoggingOffItPrintsNothing) {
    kits::UsageStatisticsClient statistics;
    foundation::Console::Capture console;
    // An accepted, a repeated and a malformed start follow, so all three paths have to stay
    // silent.
    ASSERT_TRUE(statistics.start({kKey, "siteId_7"}));
    statistics.start({kKey, "siteId_7"});
    statistics.start({"bad", std::nullopt});
    EXPECT_TRUE(console.lines().empty());
}
