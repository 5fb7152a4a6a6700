#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "QVSite/App/Hosts.h"
#include "QVSite/Audience/AudienceViewController.h"
#include "QVSite/Networking/GetSiteIdIsRemoveAd.h"
#include "cloud/MessagingClient.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Window.h"

namespace QVSite {

// The watching screen pushed over a room list stand-in, as a tapped card opens it, against
// the fake live platform. Member "v1" watches; "h1" hosts.
class AudienceScreenTest : public testsupport::UiTest {
protected:
    // The site of the rooms made next.
    std::string siteId = "site1";

    void SetUp() override {
        UiTest::SetUp();
        // No messaging service: the chat panel's sign-in fails at once.
        cloud::MessagingClient::reset();
        live.addMember({"h1", "Ann", "", "", ""});
        live.addMember({"v1", "Viewer", "", "", ""});
    }

    // A room of `status` with its chat room "chat_<stream>"; recorded with the fake platform
    // so that its member list and reports are answered.
    std::shared_ptr<LiveRoom> makeRoom(std::int64_t status, std::string pullURL = "",
                                       std::optional<std::string> videoUrl = std::nullopt,
                                       std::optional<std::int64_t> duration = std::nullopt,
                                       std::optional<std::string> sceneName = "晚会",
                                       std::optional<std::string> hostName = "Ann") {
        testsupport::FakeLiveApi::Room record;
        record.siteId = siteId;
        record.streamName = "stream1";
        record.ownerId = "h1";
        record.roomId = "chat_stream1";
        record.status = status;
        record.members = {"h1", "x2", "x3"};
        live.addRoom(record);
        return LiveRoom::create("chat_stream1", LiveUser::create("h1", hostName), siteId, std::move(pullURL), "stream1",
                                status, std::nullopt, std::move(sceneName), "今晚八点", std::move(videoUrl), 0,
                                duration);
    }

    // Pushes the screen for `room` on a navigation stack in the key window.
    std::shared_ptr<AudienceViewController> open(const std::shared_ptr<LiveRoom>& room) {
        screen = AudienceViewController::create(room, viewer, environment.environment().screen);
        environment.handTo(screen);
        navigation = ui::NavigationController::create(recorder("list"));
        window = showInWindow(navigation);
        navigation->pushViewController(screen, false);
        settle();
        window->layoutIfNeeded();
        return screen;
    }

    // Requests to `path` about the current site.
    std::size_t requestsTo(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : platform.requests()) {
            auto site = r.form.find("siteId");
            bool ofSite = r.query.find("siteId=" + siteId) != std::string::npos ||
                          (site != r.form.end() && site->second == siteId);
            n += r.path == path && ofSite;
        }
        return n;
    }

    // Waits for the answer to a request sent now; what the screen sent before it has then
    // normally arrived too. Used only to look for requests that must not come.
    void flushRequests() {
        bool answered = false;
        GetSiteIdIsRemoveAd::create(
            "flush", [&](const foundation::Json&) { answered = true; }, [&](const std::string&) { answered = true; })
            ->send();
        ASSERT_TRUE(testsupport::waitFor([&] { return answered; }));
    }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    testsupport::FakePlatform platform;
    testsupport::FakeLiveApi live{platform};
    foundation::Console::Capture console;
    std::shared_ptr<LiveUser> viewer = LiveUser::create("v1", "Viewer");
    std::shared_ptr<AudienceViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

}  // namespace QVSite
