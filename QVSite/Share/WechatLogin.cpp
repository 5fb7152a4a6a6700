/*
 * Logs a member in with WeChat in two stages: the share kit yields an authorisation code, and the
 * passport host exchanges it for a token. wechatLogin checks the configuration, registers the
 * application id and asks for the code, then passes it to wechatServerLogin. Failures reach the
 * same completion as successes, with a message to show and a LoginError present. The pending
 * handlers hold what they need themselves, so the caller need not keep the object alive.
 */
#include "QVSite/Share/WechatLogin.h"

#include <cctype>

#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "dispatch/Relay.h"
#include "kits/ShareKit.h"

namespace QVSite {

namespace {

constexpr const char* failedMessage = "微信登录失败";

// Share kit handlers may come from any thread; the completion touches the
// interface, so it always runs on the main queue.
void onMainQueue(dispatch::MainQueue& queue, std::function<void()> block) {
    if (queue.isMainThread()) {
        block();
    } else {
        queue.post(std::move(block));
    }
}

// An empty text counts as blank too.
bool isBlank(const std::string& text) {
    // The unsigned type matters: std::isspace is undefined for negative values other than EOF,
    // which bytes of UTF-8 text can give as plain char.
    for (unsigned char c : text) {
        if (!std::isspace(c)) return false;
    }
    return true;
}

}  // namespace

WechatLogin::WechatLogin(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api, dispatch::MainQueue& queue,
                         kits::ShareKit& shareKit)
    : bundle_(bundle), api_(std::move(api)), queue_(queue), shareKit_(shareKit) {}

std::string WechatLogin::firstURLScheme(foundation::Bundle& bundle) {
    auto types = bundle.infoValue("CFBundleURLTypes");
    if (!types.array() || types.array()->empty()) return {};
    const auto& schemes = (*types.array())[0]["CFBundleURLSchemes"];
    if (!schemes.array() || schemes.array()->empty()) return {};
    return (*schemes.array())[0].text().value_or("");
}

void WechatLogin::wechatLogin(const std::string& appId, WechatLoginCompletion completion) {
    auto siteId = bundle_.infoString("QVSiteId");
    if (!siteId) return;
    auto scheme = firstURLScheme(bundle_);
    // Only a scheme that is present and different stops the log-in; a bundle without one skips the
    // check.
    if (!scheme.empty() && scheme != appId) {
        if (completion) completion("请检查配置信息", LoginError{});
        return;
    }
    auto& kit = shareKit_;
    // Registered first, so that the authorisation runs under the page's application id.
    kit.registerWechat(appId);
    kit.wechatAuthorize(
        "snsapi_userinfo",
        [self = shared_from_this(), siteId = *siteId, completion](std::optional<foundation::Json> message) {
            onMainQueue(self->queue_, [self, siteId, completion, message] {
                auto code = message ? (*message)["code"].string() : std::string();
                // A refusal by the member arrives through the success handler, marked by this
                // code, and gets its own message.
                if (code == "authdeny") {
                    if (completion) completion("取消", LoginError{});
                    return;
                }
                self->wechatServerLogin(code, siteId, completion);
            });
        },
        [&queue = queue_, completion](foundation::Json, kits::ShareKit::Error) {
            onMainQueue(queue, [completion] {
                if (completion) completion(failedMessage, LoginError{});
            });
        });
}

void WechatLogin::wechatServerLogin(const std::string& code, const std::string& siteId,
                                    WechatLoginCompletion completion) {
    net::SimpleRequest request;
    // Always the production passport host, whichever API host is in force.
    request.url = std::string("https://") + Hosts::passportHost + "/apiv1/union/app-wx-login";
    request.form = {{"code", code}, {"site_id", siteId}};
    api_->client().post(std::move(request),
                        [relayed = dispatch::relay(queue_, std::move(completion))](const net::SimpleReply& reply) {
                            // A blank body would hand the page an empty token: count it as a failure.
                            if (reply.success && !isBlank(reply.text)) {
                                // The body is passed on exactly as received; surrounding
                                // whitespace is not trimmed.
                                relayed(reply.text, std::nullopt);
                            } else {
                                relayed(failedMessage, LoginError{});
                            }
                        });
}

}  // namespace QVSite
