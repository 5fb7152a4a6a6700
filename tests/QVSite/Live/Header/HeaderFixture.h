#pragma once

#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "QVSite/App/Hosts.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "dispatch/MainQueue.h"
#include "kits/ImageCache.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakePlatform.h"
#include "ui/graphics/Image.h"

namespace header_test {

using testsupport::FakePlatform;
using testsupport::FakeReply;

inline std::shared_ptr<QVSite::LiveUser> user(std::string id, std::optional<std::string> name) {
    return QVSite::LiveUser::create(std::move(id), std::move(name));
}

// A room of site "site9" whose host has the id and, as rooms from the list start, an empty name.
inline std::shared_ptr<QVSite::LiveRoom> room(std::int64_t status, const std::string& hostId,
                                              std::int64_t createdAt = 0) {
    return QVSite::LiveRoom::create("room-" + hostId, user(hostId, std::string()), "site9", "rtmp://pull/" + hostId,
                                    "stream-" + hostId, status, std::nullopt, std::nullopt, std::nullopt, std::string(),
                                    createdAt, 0);
}

// The room header's world: the fake platform's community profiles, avatar
// pictures and live endpoints, over a fresh sandbox and image cache.
class HeaderTest : public testsupport::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        kits::ImageCache::shared().clearMemoryCache();
    }

    static std::string mobileHost() { return FakePlatform::mobileHost(); }
    static std::string profilePath(const std::string& id) { return "/club/apiv1/users/" + id; }
    static std::string avatarUrl(const std::string& name) {
        return std::string(QVSite::Hosts::mobileRoot) + "/avatars/" + name + ".png";
    }

    // A profile with a nickname and, when given, avatar addresses.
    void serveProfile(const std::string& id, const nlohmann::json& profile) {
        platform.route(mobileHost(), "GET", profilePath(id),
                       [profile](const auto&, FakeReply& reply) { reply.body = profile.dump(); });
    }
    // The same, answered only once `gate` opens.
    void serveProfileLate(const std::string& id, const nlohmann::json& profile, std::shared_future<void> gate) {
        platform.route(mobileHost(), "GET", profilePath(id), [profile, gate](const auto&, FakeReply& reply) {
            gate.wait();
            reply.body = profile.dump();
        });
    }
    // A picture of one colour at avatarUrl(name).
    void servePicture(const std::string& name, const ui::Color& colour) {
        auto png = ui::Image::fromColor(colour, {40, 40})->pngData();
        platform.route(mobileHost(), "GET", "/avatars/" + name + ".png", [png](const auto&, FakeReply& reply) {
            reply.body.assign(png.begin(), png.end());
            reply.contentType = "image/png";
        });
    }
    void serveJson(const std::string& path, const std::string& body, int status = 200) {
        platform.reply(QVSite::Hosts::apiHost, "GET", path, status, body);
    }

    std::size_t requestsFor(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : platform.requests()) count += request.path == path;
        return count;
    }

    // The colour of the picture's centre, to tell pictures apart.
    static std::uint32_t centreOf(const std::shared_ptr<const ui::Image>& image) {
        if (!image) return 0;
        return image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2).rgba8();
    }

    testsupport::TemporaryHome home;
    FakePlatform platform;
};

}  // namespace header_test
