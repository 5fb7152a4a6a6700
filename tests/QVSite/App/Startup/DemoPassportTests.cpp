/*
 * Signs in to the demo platform's passport through its log-in form and checks whom the resulting
 * token stands for. signIn posts the form and takes the token from the reply's cookie, and
 * memberOf presents that token to both the member endpoint and the member page, so the two views
 * of one session can be compared.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DemoExchange.h"
#include "QVSite/App/Hosts.h"
#include "foundation/Json.h"
#include "foundation/Url.h"
#include "net/HttpEngine.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/app/DemoSite.h"

namespace {

using demotest::exchange;

std::string formValue(const std::string& text) {
    return foundation::percentEncode(text, foundation::CharacterSet::formValueAllowed);
}

// The access token that a log-in form post sets, or none when the passport sends the form back.
std::optional<std::string> signIn(const std::optional<std::string>& account, const std::string& password) {
    std::string form = "password=" + formValue(password) + "&to=" + formValue("https://demo.quovanta.example/me");
    // The field is left out altogether when there is no account, which is a different case from
    // sending an empty one.
    if (account) form = "account=" + formValue(*account) + "&" + form;
    auto reply =
        exchange(net::HttpMethod::POST, std::string("https://") + QVSite::Hosts::passportHost + "/passport/login",
                 {{"Content-Type", "application/x-www-form-urlencoded"}}, form);
    // Success and refusal both answer with a redirect, so the status cannot tell them apart; the
    // cookie and the Location header do.
    EXPECT_EQ(reply.status, 302);
    const std::string location = net::findHeader(reply.responseHeaders, "Location").value_or("");
    for (const auto& cookie : net::findHeaders(reply.responseHeaders, "Set-Cookie")) {
        const std::string prefix = "access_token=";
        if (cookie.rfind(prefix, 0) != 0) continue;
        EXPECT_EQ(location, "https://demo.quovanta.example/me");
        // The value ends at the first semicolon. For "access_token=abc; Path=/" the prefix is 13
        // long and the semicolon is at 16, which leaves the 3 characters "abc". Without a
        // semicolon the rest of the text is taken.
        return cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
    }
    // No token cookie was found, so the redirect has to lead back to the form and still carry the
    // return address.
    EXPECT_EQ(location.rfind("/passport/login?to=", 0), 0u) << location;
    return std::nullopt;
}

// Whom the passport's member endpoint and the site's member page take the token for.
struct Member {
    std::string id;
    std::string page;
};
Member memberOf(const std::string& token) {
    const net::HeaderList cookie = {{"Cookie", "access_token=" + token}};
    auto me = exchange(net::HttpMethod::GET,
                       std::string("https://") + QVSite::Hosts::webHost + "/passport/main/api/app/users/me", cookie);
    auto page = exchange(net::HttpMethod::GET, "https://demo.quovanta.example/me", cookie);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(net::findHeader(page.responseHeaders, "Cache-Control"), "no-store");
    const auto at = page.body.find("<p id=\"who\">");
    const auto end = page.body.find("</p>", at);
    return {foundation::Json::parse(me.body).value_or(foundation::Json())["data"]["user_id"].string(),
            at == std::string::npos ? "" : page.body.substr(at + 12, end - at - 12)};
}

// The demo platform's passport signs in the demo member by default and 小林 as the account
// "xiaolin", each under a token of its own; a wrong account or password gets the form back.
TEST(DemoPassportTest, TheLogInFormSignsInTheDemoMemberOrTheSecondAccount) {
    testsupport::TemporaryHome home;
    testsupport::DemoSite site({});
    struct Case {
        const char* what;
        std::optional<std::string> account;
        std::string password;
        std::optional<Member> member;
    };
    const Case cases[] = {
        {"the form's default account", "demo", "demo", Member{"20001", "已登录：演示会员"}},
        {"the second account", "xiaolin", "demo", Member{"20002", "已登录：小林"}},
        {"a form without an account", std::nullopt, "demo", Member{"20001", "已登录：演示会员"}},
        {"the second account's wrong password", "xiaolin", "wrong", std::nullopt},
        {"an unknown account", "nobody", "demo", std::nullopt},
    };
    std::map<std::string, std::string> tokens;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto token = signIn(c.account, c.password);
        // Fatal, because the lines below read both the token and the expected member.
        ASSERT_EQ(token.has_value(), c.member.has_value());
        if (!token) continue;
        auto member = memberOf(*token);
        EXPECT_EQ(member.id, c.member->id);
        EXPECT_EQ(member.page, c.member->page);
        tokens[c.member->id] = *token;
    }
    // Three rows sign in, but the form without an account gives the same member as the default
    // account and overwrites its entry, so two ids remain.
    EXPECT_EQ(tokens.size(), 2u);
    EXPECT_NE(tokens["20001"], tokens["20002"]);
    EXPECT_EQ(memberOf("not-a-token").page, "未登录");
    // No transfer may still be running when the site and the temporary home are destroyed at the
    // end of the test.
    EXPECT_TRUE(testsupport::waitForTransfersToEnd());
}

}  // namespace
