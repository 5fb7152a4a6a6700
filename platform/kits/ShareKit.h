#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"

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

    static ShareKit& shared();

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

    // Test driver: plays WeChat's side.
    struct PendingAuthorization {
        std::string scope;
        std::string state;
        std::string appId;
    };
    std::optional<PendingAuthorization> pendingAuthorization() const;
    // Answers the pending authorisation as WeChat would (false when none is pending).
    bool answerPendingAuthorization(std::optional<foundation::Json> message);
    bool failPendingAuthorization(foundation::Json message, Error error);

    // Test driver: plays the target app's side of a share.
    struct SharedMessage {
        ShareTarget target;
        ShareMessage message;
    };
    enum class ShareAnswer { Success, Cancel, Failure };
    // Every message handed to an app so far, in order.
    std::vector<SharedMessage> sharedMessages() const;
    std::optional<SharedMessage> pendingShare() const;
    // Answers the pending share as the app would (false when none is pending).
    bool answerPendingShare(ShareAnswer answer);
    // Installs or removes the app a target's share opens (WeChat, Weibo or QQ).
    static void setAppInstalled(ShareTarget target, bool installed);
    // Forgets registrations, any pending authorisation or share and the shared messages.
    void reset();

private:
    struct Pending {
        PendingAuthorization request;
        SuccessHandler success;
        FailureHandler failure;
    };

    ShareKit() = default;
    void record(Platform platform, std::string id);
    std::optional<Pending> takePending();
    std::optional<Pending> takePendingLocked();
    static void deliverFailure(Pending pending, foundation::Json message, Error error);

    struct PendingShare {
        SharedMessage shared;
        std::string token;
        ShareSuccess success;
        ShareFailure failure;
    };
    void share(ShareTarget target, ShareMessage message, ShareSuccess success, ShareFailure failure);
    std::optional<PendingShare> takePendingShare();
    static void deliverShareFailure(PendingShare pending, Error error);

    mutable std::mutex mutex_;
    std::optional<PendingShare> pendingShare_;
    std::vector<SharedMessage> shared_;
    std::vector<Registration> registrations_;
    std::optional<Pending> pending_;
};

}  // namespace kits
