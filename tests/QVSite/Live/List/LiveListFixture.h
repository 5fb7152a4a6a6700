#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QVSite/Site/AccessToken.h"
#include "QVSite/App/AppScreenRouter.h"
#include "QVSite/Live/List/QVLiveController.h"
#include "QVSite/Networking/Request.h"
#include "dispatch/MainQueue.h"
#include "foundation/Keychain.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Window.h"

namespace QVSite {

using testsupport::FakeLiveApi;

// The room list with its two hand-overs recorded instead of shown.
class RecordingLiveController : public QVLiveController {
public:
    using QVLiveController::QVLiveController;
    void showBroadcastForm(std::shared_ptr<LiveRoom> room) override { forms.push_back(std::move(room)); }
    void showRoom(std::shared_ptr<LiveRoom> room) override { opened.push_back(std::move(room)); }
    std::vector<std::shared_ptr<LiveRoom>> forms;
    std::vector<std::shared_ptr<LiveRoom>> opened;
};

// A member "1001" of site "site1", logged in with "token-1001", against the fake live platform.
class LiveListTest : public testsupport::UiTest {
protected:
    static constexpr const char* siteId = "site1";
    static constexpr const char* memberId = "1001";

    void SetUp() override {
        UiTest::SetUp();
        foundation::Keychain::shared().save(accessTokenKey(), "token-1001");
        resetPlatform();
    }
    // A new fake platform knowing the member (allowed to broadcast) and one other member.
    void resetPlatform(const std::string& mobile = "13800138000",
                       const std::string& avatar = "https://img.example/me.png") {
        live.reset();
        platform.reset();
        platform = std::make_unique<testsupport::FakePlatform>();
        live = std::make_unique<FakeLiveApi>(*platform);
        live->addMember({memberId, "Me", mobile, avatar, ""}, "token-1001");
        live->addMember({"2002", "Other", "", "", ""});
        live->allowPhone("13800138000");
    }
    void TearDown() override {
        foundation::Keychain::shared().remove(accessTokenKey());
        UiTest::TearDown();
    }

    static FakeLiveApi::Room room(std::string stream, std::string owner, std::int64_t status,
                                  std::int64_t duration = 0) {
        FakeLiveApi::Room r;
        r.siteId = siteId;
        r.streamName = std::move(stream);
        r.ownerId = std::move(owner);
        r.roomId = "chat_" + r.streamName;
        r.status = status;
        r.duration = duration;
        r.pullUrl = "rtmp://live.example/live/" + r.streamName;
        return r;
    }

    // Presents the list as the site does and waits until its first load and check have ended.
    void open() {
        screen = std::make_shared<RecordingLiveController>(siteId, memberId);
        QVSite::AppScreenRouter::create(environment, environment.services())->routed(screen);
        navigation = ui::NavigationController::create(screen);
        window = showInWindow(navigation);
        ASSERT_TRUE(waitIdle());
    }
    // The list's load and the member's check have both ended: the member here may
    // broadcast, so the check has ended once it shows the begin button.
    bool waitIdle() {
        return testsupport::waitFor([&] {
            return screen->busyCount() == 0 && !screen->refreshHeader()->isRefreshing() &&
                   !screen->createStreamButton()->isHidden();
        });
    }
    // Runs what the main queue holds and lets animations finish.
    void settleUi() { settle(); }

    std::size_t requestsTo(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : platform->requests()) n += r.path == path;
        return n;
    }
    // The alert on top, once it shows.
    std::shared_ptr<ui::AlertController> waitForAlert() {
        std::shared_ptr<ui::AlertController> alert;
        testsupport::waitFor([&] {
            settle();
            alert = std::dynamic_pointer_cast<ui::AlertController>(navigation->presentedViewController());
            return alert != nullptr;
        });
        return alert;
    }
    std::vector<std::shared_ptr<LiveRoomListCell>> cards() {
        window->layoutIfNeeded();
        std::vector<std::shared_ptr<LiveRoomListCell>> list;
        auto collection = screen->collectionView();
        for (std::size_t i = 0; i < collection->numberOfItems(0); ++i) {
            if (auto cell = std::dynamic_pointer_cast<LiveRoomListCell>(collection->cellForItemAt({0, i}))) {
                list.push_back(cell);
            }
        }
        return list;
    }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    std::unique_ptr<testsupport::FakePlatform> platform;
    std::unique_ptr<FakeLiveApi> live;
    std::shared_ptr<RecordingLiveController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

}  // namespace QVSite
