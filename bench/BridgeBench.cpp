// Times how long an oversize page message holds up the next one: a page in the
// web engine posts each oversize body (posted by the page, and read late, past
// the frame script's measure, so that the app's side refuses it), then a plain
// message, and the time runs from the start of the post to the plain message's
// arrival on the main queue. A plain message alone is the baseline. Needs a
// display (scripts/display.sh starts Xvfb).
//   bridge_bench [RUNS]   (default 5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "dispatch/MainQueue.h"
#include "platform/LoopbackHosts.h"
#include "support/OversizeBodies.h"
#include "support/WebFixture.h"
#include "web/Engine.h"
#include "web/ScriptMessageHandler.h"
#include "web/UserContentController.h"
#include "web/WebView.h"

namespace {

constexpr double kGoalMs = 5000;

class LastMessage : public web::ScriptMessageHandler {
public:
    std::string text;
    void didReceiveScriptMessage(web::UserContentController&, const web::ScriptMessage& message) override {
        text = message.body.string();
    }
};

bool wait(const std::function<bool()>& done, double seconds = 120) {
    return dispatch::MainQueue::shared().runUntilSeconds(done, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    web::Engine::prepareProcess();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    dispatch::MainQueue::shared().adoptCurrentThread();
    std::string problem;
    if (!web::Engine::start(&problem)) {
        std::fprintf(stderr, "bridge_bench: %s\n", problem.c_str());
        return 1;
    }
    int status = 0;
    {
        testsupport::WebFixture fixture({loopback::webHost});
        auto last = std::make_shared<LastMessage>();
        auto configuration = fixture.configuration();
        configuration->userContentController->addScriptMessageHandler(last, "probe");
        auto view = web::WebView::create({0, 0, 320, 240}, configuration);
        view->load(fixture.pageUrl("messages.html"));
        if (!wait([&] { return !view->isLoading() && view->url() == fixture.pageUrl("messages.html"); })) {
            std::fprintf(stderr, "bridge_bench: the page did not load\n");
            return 1;
        }

        struct Case {
            std::string name;
            std::string post;
        };
        std::vector<Case> cases = {{"a plain message alone", ""}};
        for (const auto& body : testsupport::oversizeBodies()) {
            cases.push_back({std::string(body.name) + ", posted", std::string("post(") + body.script + ");"});
            cases.push_back(
                {std::string(body.name) + ", read late", "post(" + testsupport::readLate(body.script) + ");"});
        }
        std::printf("oversize page messages: time until the next message arrives, %d runs each\n", runs);
        int round = 0;
        double worst = 0;
        for (const auto& c : cases) {
            std::vector<double> samples;
            for (int run = 0; run < runs; ++run) {
                const std::string next = "after " + std::to_string(++round);
                const double start = bench::nowMs();
                view->evaluateJavaScript(c.post + "post('" + next + "')");
                if (!wait([&] { return last->text == next; })) {
                    std::fprintf(stderr, "bridge_bench: %s: the next message did not arrive\n", c.name.c_str());
                    status = 1;
                    break;
                }
                samples.push_back(bench::nowMs() - start);
            }
            if (samples.empty()) continue;
            const double max = *std::max_element(samples.begin(), samples.end());
            worst = std::max(worst, max);
            std::printf("  %-55s median %8.1f ms   max %8.1f ms\n", c.name.c_str(), bench::median(samples), max);
        }
        std::printf("  goal: every next message within %.0f ms: %s\n", kGoalMs,
                    status == 0 && worst < kGoalMs ? "met" : "NOT met");
        view.reset();
        dispatch::MainQueue::shared().drain();
    }
    return status;
}
