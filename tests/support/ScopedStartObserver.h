#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/HttpEngine.h"

namespace testsupport {

// Records the URL of every transfer the HTTP engine is handed while it lives, in the order the
// calls were made; the engine's observer is emptied again on destruction, also when a failed
// assertion ends the test early. It sees a call as it starts, so "nothing was sent" needs no
// later request to compare with.
class ScopedStartObserver {
public:
    ScopedStartObserver() {
        // Shared with the observer: the engine may still be running a copy of it on another
        // thread when this goes away.
        net::HttpEngine::shared().setStartObserver([state = state_](const net::TransferRequest& request) {
            std::lock_guard lock(state->mutex);
            state->urls.push_back(request.url);
        });
    }
    ~ScopedStartObserver() { net::HttpEngine::shared().setStartObserver({}); }
    ScopedStartObserver(const ScopedStartObserver&) = delete;
    ScopedStartObserver& operator=(const ScopedStartObserver&) = delete;

    std::vector<std::string> urls() const {
        std::lock_guard lock(state_->mutex);
        return state_->urls;
    }
    size_t count() const { return urls().size(); }
    // How many of the URLs started contain text.
    size_t countContaining(const std::string& text) const {
        size_t n = 0;
        for (const auto& url : urls()) n += url.find(text) != std::string::npos;
        return n;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> urls;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
