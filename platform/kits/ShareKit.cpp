/*
 * Hands authorisation and share requests to other apps by URL and brings their answers back to the
 * caller's handlers. Each of the two flows has one pending slot guarded by mutex_, and a newer
 * request fails the one it replaces. A request is stored in its slot, then opened through
 * openApp() from a task on queue_. Whoever takes it out of the slot, be it an answer, a failure to
 * open or a newer request, posts its handler, so one request gets at most one outcome. Handlers
 * run from queue_ and never under the mutex.
 */
#include "kits/ShareKit.h"

#include "dispatch/MainQueue.h"
#include "foundation/Url.h"
#include "foundation/Uuid.h"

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

ShareKit::ShareKit(dispatch::MainQueue& queue) : queue_(queue) {}

void ShareKit::record(Platform platform, std::string id) {
    std::lock_guard lock(mutex_);
    registrations_.push_back({platform, std::move(id)});
}

void ShareKit::registerWechat(std::string appId) { record(Platform::Wechat, std::move(appId)); }
void ShareKit::registerWeibo(std::string appKey) { record(Platform::Weibo, std::move(appKey)); }
void ShareKit::registerQQ(std::string appId) { record(Platform::QQ, std::move(appId)); }

std::string ShareKit::registeredId(Platform platform) const {
    std::lock_guard lock(mutex_);
    // The search runs from the newest entry back, so registering a platform again replaces its id
    // in effect while the list keeps both. No entry gives an empty string, which callers treat as
    // not registered.
    for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it) {
        if (it->platform == platform) return it->id;
    }
    return {};
}

std::vector<ShareKit::Registration> ShareKit::registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

// The caller must hold mutex_.
std::optional<ShareKit::Pending> ShareKit::takePendingLocked() {
    auto pending = std::move(pending_);
    // Moving from an optional leaves it engaged, so without the reset the slot would still look
    // occupied.
    pending_.reset();
    return pending;
}

std::optional<ShareKit::Pending> ShareKit::takePending() {
    std::lock_guard lock(mutex_);
    return takePendingLocked();
}

void ShareKit::deliverFailure(Pending pending, foundation::Json message, Error error) {
    queue_.post([failure = std::move(pending.failure), message = std::move(message), error = std::move(error)] {
        if (failure) failure(message, error);
    });
}

void ShareKit::wechatAuthorize(std::string scope, SuccessHandler success, FailureHandler failure) {
    Pending next{{std::move(scope), foundation::Uuid::generate(), registeredId(Platform::Wechat)},
                 std::move(success),
                 std::move(failure)};
    // This comes before the registration check, so the earlier request is superseded even when the
    // new one fails at once.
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
        // Stored before the task is posted, so an answer that comes while the app is opening finds
        // it. It is a copy because the task below still needs the state from next.
        pending_ = next;
    }
    // Opening the other app is the implementation's business, on the main thread.
    queue_.post([this, alive = std::weak_ptr<bool>(alive_), request, state = next.request.state] {
        // The task holds a plain this, so it tests alive_ before touching the kit. If the kit has
        // gone, it ends without running a handler.
        if (!alive.lock() || openApp(request, std::nullopt)) return;
        std::optional<Pending> pending;
        {
            std::lock_guard lock(mutex_);
            // A newer request may have taken the slot while this task waited or ran. Comparing the
            // state keeps this failure from being delivered to that one.
            if (pending_ && pending_->request.state == state) pending = takePendingLocked();
        }
        if (pending) deliverFailure(std::move(*pending), {}, {errorWechatUnavailable, "WeChat cannot be opened"});
    });
}

// Returns true only when the URL answered the pending authorisation and used it up; a URL turned
// down with false leaves the slot as it was.
bool ShareKit::handleOpenURL(std::string_view text) {
    auto url = foundation::Url::parse(text);
    if (!url || url->host() != "oauth") return false;
    std::optional<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        // The answer comes back on a scheme made from the app id: an id of "wxAB12" is matched by
        // the scheme "wxab12".
        if (!pending_ || url->scheme() != lowerAscii(pending_->request.appId)) return false;
        // The state ties the answer to its request, so a late answer to a superseded request does
        // not complete the current one.
        if (url->queryValue("state").value_or("") != pending_->request.state) return false;
        // Taken under the same lock as the checks, so the request that matched is the one removed.
        pending = takePendingLocked();
    }
    // The presence of a code alone decides success. Without one the answer is a refusal, and a
    // missing errCode is passed on as an empty string.
    if (auto code = url->queryValue("code")) {
        nlohmann::json message = {{"code", *code}, {"state", pending->request.state}};
        queue_.post([success = std::move(pending->success), message] {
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

// Completes the request without a URL. The message reaches the success handler as given, empty
// optional included, and false means that nothing was waiting.
bool ShareKit::answerPendingAuthorization(std::optional<foundation::Json> message) {
    auto pending = takePending();
    if (!pending) return false;
    queue_.post([success = std::move(pending->success), message = std::move(message)] {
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

namespace {

struct TargetInfo {
    ShareKit::Platform platform;
    const char* scheme;
    const char* request;  // what the opened URL asks the app for
};

// Session and timeline share WeChat's registration, as the two QQ targets share theirs. The
// request text in each case already holds a query, which is why share() can append its token with
// "&".
TargetInfo targetInfo(ShareKit::ShareTarget target) {
    using T = ShareKit::ShareTarget;
    using P = ShareKit::Platform;
    switch (target) {
        case T::WechatSession:
            return {P::Wechat, ShareKit::wechatScheme, "sendreq/?scene=session"};
        case T::WechatTimeline:
            return {P::Wechat, ShareKit::wechatScheme, "sendreq/?scene=timeline"};
        case T::Weibo:
            return {P::Weibo, ShareKit::weiboScheme, "sendrequest/?kind=message"};
        case T::QQFriend:
            return {P::QQ, ShareKit::qqScheme, "share/to_fri?src_type=app"};
        case T::QZone:
            return {P::QQ, ShareKit::qqScheme, "share/to_qzone?src_type=app"};
    }
    // Reached only by a value that matches none of the cases above.
    return {P::Wechat, ShareKit::wechatScheme, ""};
}

}  // namespace

const char* ShareKit::appScheme(ShareTarget target) { return targetInfo(target).scheme; }

void ShareKit::shareToWechatSession(ShareMessage message, ShareSuccess success, ShareFailure failure) {
    share(ShareTarget::WechatSession, std::move(message), std::move(success), std::move(failure));
}

void ShareKit::shareToWechatTimeline(ShareMessage message, ShareSuccess success, ShareFailure failure) {
    share(ShareTarget::WechatTimeline, std::move(message), std::move(success), std::move(failure));
}

void ShareKit::shareToWeibo(ShareMessage message, ShareSuccess success, ShareFailure failure) {
    share(ShareTarget::Weibo, std::move(message), std::move(success), std::move(failure));
}

void ShareKit::shareToQQFriend(ShareMessage message, ShareSuccess success, ShareFailure failure) {
    share(ShareTarget::QQFriend, std::move(message), std::move(success), std::move(failure));
}

void ShareKit::shareToQZone(ShareMessage message, ShareSuccess success, ShareFailure failure) {
    share(ShareTarget::QZone, std::move(message), std::move(success), std::move(failure));
}

std::optional<ShareKit::PendingShare> ShareKit::takePendingShare() {
    std::lock_guard lock(mutex_);
    auto pending = std::move(pendingShare_);
    // The reset is needed for the same reason as in takePendingLocked().
    pendingShare_.reset();
    return pending;
}

void ShareKit::deliverShareFailure(PendingShare pending, Error error) {
    queue_.post(
        [failure = std::move(pending.failure), message = std::move(pending.shared.message), error = std::move(error)] {
            if (failure) failure(message, error);
        });
}

// Follows the same steps as wechatAuthorize(), with a generated token in place of the state. An
// earlier share is superseded even if this one then fails for want of a registration.
void ShareKit::share(ShareTarget target, ShareMessage message, ShareSuccess success, ShareFailure failure) {
    const TargetInfo info = targetInfo(target);
    PendingShare next{
        {target, std::move(message)}, foundation::Uuid::generate(), std::move(success), std::move(failure)};
    if (auto earlier = takePendingShare()) {
        deliverShareFailure(std::move(*earlier), {errorSuperseded, "a newer share replaced this one"});
    }
    const std::string id = registeredId(info.platform);
    if (id.empty()) {
        deliverShareFailure(std::move(next), {errorNotRegistered, "the service of this share is not registered"});
        return;
    }
    // The message itself never travels in the URL: the app reads it from the kit.
    auto request = std::string(info.scheme) + "://app/" +
                   foundation::percentEncode(id, foundation::CharacterSet::formValueAllowed) + "/" + info.request +
                   "&token=" + next.token;
    // For id "123" and QZone, the URL after its scheme reads
    // "://app/123/share/to_qzone?src_type=app&token=" followed by the token. Token and message are
    // copied here because next is moved into the slot below.
    const std::string token = next.token;
    SharedMessage handed = next.shared;
    {
        std::lock_guard lock(mutex_);
        pendingShare_ = std::move(next);
    }
    queue_.post([this, alive = std::weak_ptr<bool>(alive_), request, token, handed = std::move(handed)] {
        // openApp() gets the task's own copy of the message, so it does not depend on the slot
        // still holding this share.
        if (!alive.lock() || openApp(request, handed)) return;
        std::optional<PendingShare> pending;
        {
            std::lock_guard lock(mutex_);
            // Only the share that failed to open is withdrawn; a newer one has another token and
            // stays pending.
            if (pendingShare_ && pendingShare_->token == token) {
                pending = std::move(pendingShare_);
                pendingShare_.reset();
            }
        }
        if (pending) deliverShareFailure(std::move(*pending), {errorAppUnavailable, "the app cannot be opened"});
    });
}

// Gives a copy and leaves the share pending, so reading the message does not count as answering
// it.
std::optional<ShareKit::SharedMessage> ShareKit::pendingShare() const {
    std::lock_guard lock(mutex_);
    if (!pendingShare_) return std::nullopt;
    return pendingShare_->shared;
}

bool ShareKit::answerPendingShare(ShareAnswer answer) {
    // Taken before the answer is looked at, so a second answer to the same share finds nothing and
    // returns false.
    auto pending = takePendingShare();
    if (!pending) return false;
    switch (answer) {
        case ShareAnswer::Success:
            // The original message goes back to the handler, as it does on failure, so the caller
            // can tell which share ended.
            queue_.post([success = std::move(pending->success), message = std::move(pending->shared.message)] {
                if (success) success(message);
            });
            break;
        case ShareAnswer::Cancel:
            deliverShareFailure(std::move(*pending), {errorCancelled, "the share was cancelled"});
            break;
        case ShareAnswer::Failure:
            deliverShareFailure(std::move(*pending), {errorShareFailed, "the share failed"});
            break;
    }
    return true;
}

}  // namespace kits
