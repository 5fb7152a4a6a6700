#include "kits/ShareKit.h"

#include "dispatch/MainQueue.h"
#include "foundation/Url.h"
#include "foundation/Uuid.h"
#include "ui/Application.h"

namespace kits {

namespace {

// URL schemes compare without regard to case.
std::string lowerAscii(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

ShareKit& ShareKit::shared() {
    static ShareKit* kit = new ShareKit();
    return *kit;
}

void ShareKit::record(Platform platform, std::string id) {
    std::lock_guard lock(mutex_);
    registrations_.push_back({platform, std::move(id)});
}

void ShareKit::registerWechat(std::string appId) { record(Platform::Wechat, std::move(appId)); }
void ShareKit::registerWeibo(std::string appKey) { record(Platform::Weibo, std::move(appKey)); }
void ShareKit::registerQQ(std::string appId) { record(Platform::QQ, std::move(appId)); }

std::string ShareKit::registeredId(Platform platform) const {
    std::lock_guard lock(mutex_);
    for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it) {
        if (it->platform == platform) return it->id;
    }
    return {};
}

std::vector<ShareKit::Registration> ShareKit::registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

std::optional<ShareKit::Pending> ShareKit::takePendingLocked() {
    auto pending = std::move(pending_);
    pending_.reset();
    return pending;
}

std::optional<ShareKit::Pending> ShareKit::takePending() {
    std::lock_guard lock(mutex_);
    return takePendingLocked();
}

void ShareKit::deliverFailure(Pending pending, foundation::Json message, Error error) {
    dispatch::MainQueue::shared().post(
        [failure = std::move(pending.failure), message = std::move(message), error = std::move(error)] {
            if (failure) failure(message, error);
        });
}

void ShareKit::wechatAuthorize(std::string scope, SuccessHandler success, FailureHandler failure) {
    Pending next{{std::move(scope), foundation::Uuid::generate(), registeredId(Platform::Wechat)},
                 std::move(success),
                 std::move(failure)};
    if (auto earlier = takePending()) {
        deliverFailure(std::move(*earlier), {}, {errorSuperseded, "a newer authorisation replaced this one"});
    }
    if (next.request.appId.empty()) {
        deliverFailure(std::move(next), {}, {errorNotRegistered, "no WeChat application id is registered"});
        return;
    }
    auto request =
        std::string(wechatScheme) + "://app/" +
        foundation::percentEncode(next.request.appId, foundation::CharacterSet::formValueAllowed) +
        "/auth/?scope=" + foundation::percentEncode(next.request.scope, foundation::CharacterSet::formValueAllowed) +
        "&state=" + next.request.state;
    {
        std::lock_guard lock(mutex_);
        pending_ = next;
    }
    // Opening the other app is the application's business, on the main thread.
    dispatch::MainQueue::shared().post([this, request, state = next.request.state] {
        if (ui::Application::shared().openURL(request)) return;
        std::optional<Pending> pending;
        {
            std::lock_guard lock(mutex_);
            if (pending_ && pending_->request.state == state) pending = takePendingLocked();
        }
        if (pending) deliverFailure(std::move(*pending), {}, {errorWechatUnavailable, "WeChat cannot be opened"});
    });
}

bool ShareKit::handleOpenURL(std::string_view text) {
    auto url = foundation::Url::parse(text);
    if (!url || url->host() != "oauth") return false;
    std::optional<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        if (!pending_ || url->scheme() != lowerAscii(pending_->request.appId)) return false;
        if (url->queryValue("state").value_or("") != pending_->request.state) return false;
        pending = takePendingLocked();
    }
    if (auto code = url->queryValue("code")) {
        nlohmann::json message = {{"code", *code}, {"state", pending->request.state}};
        dispatch::MainQueue::shared().post([success = std::move(pending->success), message] {
            if (success) success(foundation::Json(message));
        });
    } else {
        auto errCode = url->queryValue("errCode").value_or("");
        deliverFailure(std::move(*pending), foundation::Json(nlohmann::json{{"errCode", errCode}}),
                       {errorRefused, "WeChat refused the authorisation"});
    }
    return true;
}

std::optional<ShareKit::PendingAuthorization> ShareKit::pendingAuthorization() const {
    std::lock_guard lock(mutex_);
    if (!pending_) return std::nullopt;
    return pending_->request;
}

bool ShareKit::answerPendingAuthorization(std::optional<foundation::Json> message) {
    auto pending = takePending();
    if (!pending) return false;
    dispatch::MainQueue::shared().post([success = std::move(pending->success), message = std::move(message)] {
        if (success) success(message);
    });
    return true;
}

bool ShareKit::failPendingAuthorization(foundation::Json message, Error error) {
    auto pending = takePending();
    if (!pending) return false;
    deliverFailure(std::move(*pending), std::move(message), std::move(error));
    return true;
}

void ShareKit::reset() {
    std::lock_guard lock(mutex_);
    registrations_.clear();
    pending_.reset();
}

}  // namespace kits
