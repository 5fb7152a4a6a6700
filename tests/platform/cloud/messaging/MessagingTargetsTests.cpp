/*
 * Checks how MessagingTargets turns a server's settings or service records into the ordered list
 * of endpoints to try. The first test feeds hand-written records to order(), and the second passes
 * a configured server through resolve(). Both compare flattened host:port strings, so position
 * matters as much as content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/MessagingTargets.h"

namespace {

using cloud::MessagingTargets;

std::vector<std::string> names(const std::vector<cloud::MessagingEndpoint>& endpoints) {
    std::vector<std::string> result;
    for (const auto& endpoint : endpoints) result.push_back(endpoint.host + ":" + std::to_string(endpoint.port));
    return result;
}

TEST(MessagingTargetsTest, ServiceRecordsGoByPriorityThenWeight) {
    struct Case {
        std::vector<MessagingTargets::ServiceRecord> records;
        std::vector<std::string> expected;
    };
    // In the second case priority 5 beats both 10s whatever its weight of 0, and between the 10s
    // weight 9 goes before weight 1.
    const std::vector<Case> cases{
        {{{20, 0, 5222, "b.example"}, {10, 0, 5222, "a.example"}}, {"a.example:5222", "b.example:5222"}},
        {{{10, 1, 5222, "light.example"}, {10, 9, 5223, "heavy.example"}, {5, 0, 5224, "first.example"}},
         {"first.example:5224", "heavy.example:5223", "light.example:5222"}},
        // "." alone says there is no such service; records without a target or port are skipped.
        {{{0, 0, 5222, "."}}, {}},
        {{{0, 0, 0, "noport.example"}, {1, 0, 5222, "ok.example"}}, {"ok.example:5222"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(MessagingTargets::order(c.records)), c.expected);
}

TEST(MessagingTargetsTest, AConfiguredHostComesFirstThenItsFallbacks) {
    cloud::MessagingServer server;
    server.domain = "chat.example";
    server.address = "127.0.0.1";
    server.port = 15222;
    server.fallbacks = {{"127.0.0.2", 15223}, {"localhost", 15224}, {"127.0.0.1", 15222}};
    // Names become addresses; one that appears twice is tried once.
    EXPECT_EQ(names(MessagingTargets::resolve(server)),
              (std::vector<std::string>{"127.0.0.1:15222", "127.0.0.2:15223", "127.0.0.1:15224"}));
    // Port 0 means unset here, and 5222 takes its place.
    server.port = 0;
    server.fallbacks.clear();
    EXPECT_EQ(names(MessagingTargets::resolve(server)), (std::vector<std::string>{"127.0.0.1:5222"}));
}

}  // namespace
