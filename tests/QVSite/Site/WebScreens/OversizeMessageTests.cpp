/*
 * Posts every body from oversizeBodies() over three routes and checks that none reaches a screen's
 * dispatcher, while the site's page can still post afterwards. The site screen must note only the
 * title message that follows each body, and the outside host's screen must note nothing. The
 * captured console shows whether a refusal was logged and whether it gives the expected reason.
 */
#include <functional>

#include "WebScreenTest.h"
#include "foundation/Console.h"
#include "support/OversizeBodies.h"

using namespace QVSite;
using testsupport::FakeSitePages;
using webscreens::WebScreenTest;

namespace {

// A site screen that notes every page message that reaches its dispatcher.
class MessageNotingScreen : public QVViewController {
public:
    using QVViewController::QVViewController;
    std::vector<std::string> handled;
    // Notes the message before passing it on, so the normal handling still runs and setTitle still
    // changes the title. The dumped body is cut to 80 characters, which keeps the list short even
    // if an oversize one gets through.
    void handleMessage(const web::ScriptMessage& message) override {
        handled.push_back(message.name + " " + message.body.dump().substr(0, 80));
        QVViewController::handleMessage(message);
    }
};

}  // namespace

TEST_F(WebScreenTest, AnOversizeMessageBodyIsDroppedUnreadAndTheSitePageIsStillHeard) {
    auto site = std::make_shared<MessageNotingScreen>(FakeSitePages::pageUrl("index=0&title=x"));
    showScreen(site);
    ASSERT_TRUE(waitForPage(*site, FakeSitePages::pageUrl()));
    auto offsite = std::make_shared<MessageNotingScreen>(FakeSitePages::offsiteUrl());
    environment.handTo(offsite);
    navigation->pushViewController(offsite, false);
    screens.push_back(offsite);
    ASSERT_TRUE(waitFor([&] { return titleOf(*offsite) == "Elsewhere"; }));

    struct Route {
        const char* name;
        std::shared_ptr<MessageNotingScreen> screen;
        std::function<std::string(const testsupport::OversizeBody&)> script;
        // What reaches the engine is the body itself, rather than the frame's refusal of it.
        bool bodyReachesTheEngine;
        // The app hears the frame, and says why it refuses the body.
        bool heard;
    };
    auto postFromPage = [](const testsupport::OversizeBody& body) {
        return std::string("post('") + body.message + "', " + body.script + ")";
    };
    const Route routes[] = {
        {"the site's page", site, postFromPage, false, true},
        {"the site's page, read late", site,
         [](const testsupport::OversizeBody& body) {
             return std::string("post('") + body.message + "', " + testsupport::readLate(body.script) + ")";
         },
         true, true},
        {"an outside host's main frame", offsite,
         [](const testsupport::OversizeBody& body) {
             return std::string("window.webkit.messageHandlers.") + body.message + ".postMessage(" + body.script + ")";
         },
         false, false},
    };
    int round = 0;
    for (const auto& route : routes) {
        for (const auto& body : testsupport::oversizeBodies()) {
            SCOPED_TRACE(std::string(body.name) + " from " + route.name);
            // Starting from an empty list lets the comparison below show that exactly one message
            // arrived in this round.
            site->handled.clear();
            foundation::Console::Capture console;
            // The script's last value is a short text, so the answer does not depend on what post
            // returns. An error here would mean that the refusal was thrown into the page's
            // script.
            auto posted = evaluate(*route.screen->webView(), route.script(body) + "; 'posted'");
            ASSERT_TRUE(posted.answered);
            EXPECT_FALSE(posted.error) << posted.error->description;

            // The site's page still sets the title.
            const std::string title = "after " + std::to_string(++round);
            // The number makes each title new, so one left from the round before cannot end the
            // wait.
            evaluate(*site->webView(), "post('setTitle', '" + title + "')");
            ASSERT_TRUE(waitFor([&] { return titleOf(*site) == title; })) << titleOf(*site);
            // dump() keeps the quotes around a string, so the first round expects setTitle "after
            // 1".
            EXPECT_EQ(site->handled, std::vector<std::string>{"setTitle \"" + title + "\""});

            const std::string refused = std::string("page message \"") + body.message + "\" refused: ";
            std::vector<std::string> lines;
            for (const auto& line : console.lines()) {
                if (line.starts_with(refused)) lines.push_back(line);
            }
            // No refusal line is due when the app does not hear the frame, or when the body itself
            // reaches the engine and the engine drops it. The remaining combinations need exactly
            // one line, with the body's reason in it.
            if (!route.heard || (route.bodyReachesTheEngine && body.droppedByTheEngine)) {
                EXPECT_TRUE(lines.empty()) << lines.front();
                continue;
            }
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines.front().find(body.refusal), std::string::npos) << lines.front();
        }
    }
    EXPECT_TRUE(offsite->handled.empty()) << offsite->handled.front();
    EXPECT_EQ(navigation->topViewController(), offsite);
}
