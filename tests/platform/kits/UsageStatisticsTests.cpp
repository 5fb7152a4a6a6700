#include <gtest/gtest.h>

#include <string>

#include "foundation/Console.h"
#include "kits/UsageStatistics.h"

using kits::UsageStatistics;

namespace {

struct UsageStatisticsTest : testing::Test {
    void SetUp() override { UsageStatistics::TestDriver::reset(); }
    void TearDown() override { UsageStatistics::TestDriver::reset(); }
};

const std::string kKey = "0123456789abcdefABCDEF01";

}  // namespace

TEST_F(UsageStatisticsTest, ItStartsOnceWithAWellFormedKeyAndKeepsTheFirstConfiguration) {
    UsageStatistics::setLogEnabled(true);
    foundation::Console::Capture console;
    ASSERT_TRUE(UsageStatistics::start({kKey, "siteId_7"}));
    EXPECT_FALSE(UsageStatistics::start({"ffffffffffffffffffffffff", std::nullopt}));
    auto configuration = UsageStatistics::configuration();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->appKey, kKey);
    EXPECT_EQ(configuration->channelId, "siteId_7");
    EXPECT_EQ(UsageStatistics::TestDriver::startCalls(), 2);
    EXPECT_TRUE(console.contains("siteId_7"));
    EXPECT_TRUE(console.contains("already started"));
    EXPECT_FALSE(console.contains(kKey));
    EXPECT_FALSE(console.contains("ffffffffffffffffffffffff"));
}

TEST_F(UsageStatisticsTest, AKeyThatIsNot24HexadecimalDigitsIsRefused) {
    for (const std::string key :
         {"", "0123456789abcdef0123456", "0123456789abcdef012345678", "0123456789abcdef0123456g"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(UsageStatistics::start({key, std::nullopt}));
        EXPECT_FALSE(UsageStatistics::isStarted());
        EXPECT_FALSE(UsageStatistics::configuration());
    }
    EXPECT_TRUE(UsageStatistics::start({kKey, std::nullopt}));
    EXPECT_FALSE(UsageStatistics::configuration()->channelId);
}

TEST_F(UsageStatisticsTest, WithLoggingOffItPrintsNothing) {
    foundation::Console::Capture console;
    ASSERT_TRUE(UsageStatistics::start({kKey, "siteId_7"}));
    UsageStatistics::start({kKey, "siteId_7"});
    UsageStatistics::start({"bad", std::nullopt});
    EXPECT_TRUE(console.lines().empty());
}
