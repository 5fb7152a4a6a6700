/*
 * Checks that an id and key set together from several threads at once end up as a matching pair,
 * and that a reset clears the id.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cloud/MessagingClient.h"

TEST(MessagingClientTest, KeepsTheIdAndKeyTogether) {
    cloud::MessagingClient::reset();
    EXPECT_FALSE(cloud::MessagingClient::isConfigured());
    // Writers on several threads never leave an id with another writer's key.
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([i] {
            for (int n = 0; n < 200; ++n) {
                cloud::MessagingClient::setApplicationId("id" + std::to_string(i), "key" + std::to_string(i));
            }
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_TRUE(cloud::MessagingClient::isConfigured());
    // Only the pair left after all joins is compared: cutting "id" and "key" off leaves the
    // writer's number, so "id2" with "key2" gives "2" twice, while "key3" would differ.
    EXPECT_EQ(cloud::MessagingClient::applicationId().substr(2), cloud::MessagingClient::clientKey().substr(3));
    cloud::MessagingClient::reset();
    EXPECT_EQ(cloud::MessagingClient::applicationId(), "");
}
