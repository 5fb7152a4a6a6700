#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dispatch/MainQueue.h"
#include "foundation/Json.h"
#include "support/IoWait.h"
#include "web/WebError.h"
#include "web/WebView.h"

namespace testsupport {

// What a script evaluated in a web view answered.
struct Evaluated {
    bool answered = false;
    std::optional<foundation::Json> result;
    std::optional<web::WebError> error;
};

// Evaluates script in the view and runs the main queue until it answers (the I/O time-out at most).
inline Evaluated evaluate(web::WebView& view, const std::string& script) {
    auto answer = std::make_shared<Evaluated>();
    view.evaluateJavaScript(script,
                            [answer](std::optional<foundation::Json> result, std::optional<web::WebError> error) {
                                answer->answered = true;
                                answer->result = std::move(result);
                                answer->error = std::move(error);
                            });
    dispatch::MainQueue::shared().runUntilSeconds([&] { return answer->answered; }, ioTimeoutSeconds);
    return *answer;
}

// The waits that web test fixtures share, as members so that their cases call them plainly.
struct WebWaits {
    static bool waitFor(const std::function<bool()>& condition, double seconds = ioTimeoutSeconds) {
        return dispatch::MainQueue::shared().runUntilSeconds(condition, seconds);
    }

    using Evaluated = testsupport::Evaluated;
    static Evaluated evaluate(web::WebView& view, const std::string& script) {
        return testsupport::evaluate(view, script);
    }
};

}  // namespace testsupport
