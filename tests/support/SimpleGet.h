#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>

#include "dispatch/MainQueue.h"
#include "net/SimpleClient.h"
#include "support/IoWait.h"

namespace testsupport {

// A GET through `client`, waited for on the main queue; an empty reply, with a failed
// expectation, when none came within the I/O time-out.
inline net::SimpleReply simpleGet(net::SimpleClient& client, const std::string& url, net::HeaderMap headers = {}) {
    std::mutex mutex;
    std::optional<net::SimpleReply> reply;
    net::SimpleRequest request;
    request.url = url;
    request.headers = std::move(headers);
    client.get(request, [&](const net::SimpleReply& r) {
        {
            std::lock_guard lock(mutex);
            reply = r;
        }
        // Replies come off the main thread: wake the waiting main queue.
        dispatch::MainQueue::shared().post([] {});
    });
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return reply.has_value();
    }));
    std::lock_guard lock(mutex);
    return reply.value_or(net::SimpleReply{});
}

}  // namespace testsupport
