/*
 * Provides a single blocking helper that sends one HTTP request through the shared engine and
 * returns its result to the calling test.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/HttpEngine.h"
#include "support/IoWait.h"

namespace demotest {

// One exchange with the demo platform, as a browser makes it: no redirects followed, no cookie jar.
inline net::TransferResult exchange(net::HttpMethod method, const std::string& url, net::HeaderList headers,
                                    std::optional<std::string> body = std::nullopt) {
    net::TransferRequest request;
    request.method = method;
    request.url = url;
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.followRedirects = false;
    request.useCookieStorage = false;
    struct Answer {
        std::mutex mutex;
        std::optional<net::TransferResult> result;
    };
    // Shared with the callback, so a reply that comes after the wait has given up still writes to
    // live memory. The mutex lets the callback run on another thread than the waiting test.
    auto answer = std::make_shared<Answer>();
    net::HttpEngine::shared().start(std::move(request), [answer](net::TransferResult result) {
        std::lock_guard lock(answer->mutex);
        answer->result = std::move(result);
    });
    auto ended = [answer] {
        std::lock_guard lock(answer->mutex);
        return answer->result.has_value();
    };
    EXPECT_TRUE(testsupport::waitFor(ended)) << url;
    std::lock_guard lock(answer->mutex);
    // After a timeout the expectation above has already failed, and the caller gets a default
    // result instead of reading an empty optional.
    return answer->result.value_or(net::TransferResult{});
}

}  // namespace demotest
