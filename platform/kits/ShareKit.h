#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"

namespace dispatch {
class MainQueue;
}

namespace kits {

// The share kit: keeps the application ids the app registered for WeChat,
// Weibo and QQ, and carries out WeChat authorisation. Authorising opens WeChat
// with a request that names the registered id and a random state; WeChat
// answers by opening "<id>://oauth?code=...&state=..." in the app, which the
// app hands to handleOpenURL. Only an answer for the registered id with the
// state of the pending request is taken. Sharing hands a message to WeChat
// (a chat or Moments), Weibo or QQ (a friend or QZone) by opening that app;
// the app's answer (shared, cancelled or failed) reaches exactly one of the
// share's two handlers. Handlers run on the main queue. Safe from any thread.
// How a request reaches the other app, and how its answer comes back, is the
// implementation's: SystemShareKit is the running system's; tests play the
// other apps with one of their own.
class ShareKit {
public:
    enum class Platform { Wechat, Weibo, QQ };
    struct Registration {
        Platform platform;
        std::string id;
        bool operator==(const Registration&) const = default;
    };
    struct Error {
        int code = 0;
        std::string description;
    };
    // The message may be absent; its "code" member holds the authorisation code.
    using SuccessHandler = std::function<void(std::optional<foundation::Json> message)>;
    using FailureHandler = std::function<void(foundation::Json message, Error error)>;

    static constexpr const char* wechatScheme = "weixin";
    // Error codes of failed authorisations.
    static constexpr int errorNotRegistered = -1;
    static constexpr int errorWechatUnavailable = -2;
    static constexpr int errorSuperseded = -3;
    static constexpr int errorRefused = -4;
    // Error codes of failed shares.
    static constexpr int errorAppUnavailable = -5;
    static constexpr int errorCancelled = -6;
    static constexpr int errorShareFailed = -7;

    // Where a share goes.
    enum class ShareTarget { WechatSession, WechatTimeline, Weibo, QQFriend, QZone };
    struct ShareMessage {
        std::string title;
        std::string description;
        std::string url;
        std::vector<std::uint8_t> thumbnail;  // JPEG bytes
    };
    using ShareSuccess = std::function<void(const ShareMessage& message)>;
    using ShareFailure = std::function<void(const ShareMessage& message, Error error)>;
    // The URL schemes of the apps shares go to.
    static constexpr const char* weiboScheme = "sinaweibo";
    static constexpr const char* qqScheme = "mqqapi";
    // The scheme of the app a share to target opens.
    static const char* appScheme(ShareTarget target);

    // What WeChat is asked for while an authorisation waits for its answer.
    struct PendingAuthorization {
        std::string scope;
        std::string state;
        std::string appId;
    };
    // What a share hands to the target app.
    struct SharedMessage {
        ShareTarget target;
        ShareMessage message;
    };
    // The target app's answer to a share.
    enum class ShareAnswer { Success, Cancel, Failure };

    virtual ~ShareKit() = default;
    ShareKit(const ShareKit&) = delete;
    ShareKit& operator=(const ShareKit&) = delete;

    void registerWechat(std::string appId);
    void registerWeibo(std::string appKey);
    void registerQQ(std::string appId);

    // The id last registered per platform ("" when none).
    std::string registeredId(Platform platform) const;
    // Every registration so far, in order.
    std::vector<Registration> registrations() const;

    // Asks WeChat for the member's authorisation with `scope`. Fails at once
    // (on the main queue) when no WeChat id is registered or WeChat cannot be
    // opened. A newer authorisation fails the pending one.
    void wechatAuthorize(std::string scope, SuccessHandler success, FailureHandler failure);

    // One operation per target. Fails at once (on the main queue) when the
    // target's service is not registered or its app cannot be opened. A newer
    // share fails the pending one.
    void shareToWechatSession(ShareMessage message, ShareSuccess success, ShareFailure failure);
    void shareToWechatTimeline(ShareMessage message, ShareSuccess success, ShareFailure failure);
    void shareToWeibo(ShareMessage message, ShareSuccess success, ShareFailure failure);
    void shareToQQFriend(ShareMessage message, ShareSuccess success, ShareFailure failure);
    void shareToQZone(ShareMessage message, ShareSuccess success, ShareFailure failure);

    // Takes WeChat's answer; true when the URL was the kit's. An answer whose
    // state does not match the pending request is not the kit's.
    bool handleOpenURL(std::string_view url);

protected:
    // Handlers and the opening of the other apps run on queue.
    explicit ShareKit(dispatch::MainQueue& queue);

    // The other apps, as the implementation reaches them: opens url in the app its
    // scheme names, and says whether one could be opened. A share's message goes
    // beside the URL (the app reads it from the kit, never from the URL). Main thread.
    virtual bool openApp(const std::string& url, const std::optional<SharedMessage>& share) = 0;

    // The other apps' answers, as the implementation hears them. The pending
    // requests; the answer to each goes to its handlers once (false when none is
    // pending).
    std::optional<PendingAuthorization> pendingAuthorization() const;
    bool answerPendingAuthorization(std::optional<foundation::Json> message);
    bool failPendingAuthorization(foundation::Json message, Error error);
    std::optional<SharedMessage> pendingShare() const;
    bool answerPendingShare(ShareAnswer answer);

private:
    struct Pending {
        PendingAuthorization request;
        SuccessHandler success;
        FailureHandler failure;
    };

    void record(Platform platform, std::string id);
    std::optional<Pending> takePending();
    std::optional<Pending> takePendingLocked();
    void deliverFailure(Pending pending, foundation::Json message, Error error);

    struct PendingShare {
        SharedMessage shared;
        std::string token;
        ShareSuccess success;
        ShareFailure failure;
    };
    void share(ShareTarget target, ShareMessage message, ShareSuccess success, ShareFailure failure);
    std::optional<PendingShare> takePendingShare();
    void deliverShareFailure(PendingShare pending, Error error);

    dispatch::MainQueue& queue_;
    // Held by the opening posted to the queue, which does nothing once the kit is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    mutable std::mutex mutex_;
    std::optional<PendingShare> pendingShare_;
    std::vector<Registration> registrations_;
    std::optional<Pending> pending_;
};

}  // namespace kits
