/*
 * Drives the configuration service's push calls (register, bind, unbind, report a receipt) against
 * a fake push service and checks the signed JSON, the path, the host and the token kept in the
 * user defaults. A test makes a call, waits until the fake has accepted the request and then reads
 * the accepted entries. The reply is handled later than the request is accepted, so tests also
 * wait for the console line of the reply handler before they read the stored token or make a call
 * that depends on it. Digests are written out as literals, which holds the service's signing and
 * the fake's check to the same fixed values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"
#include "ServiceCallTest.h"
#include "dispatch/MainQueue.h"
#include "dispatch/WallClock.h"
#include "foundation/Console.h"
#include "foundation/UserDefaults.h"
#include "support/ScratchBundle.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakePushService.h"

using foundation::PlistValue;
using QVSite::ConfigService;
using testsupport::CapturedRequest;
using testsupport::FakePushService;
using testsupport::ScratchBundle;

namespace {

// The fraction tells cutting from rounding: the tests expect the timestamp 1500000000, while
// rounding to the nearest second would give 1500000001.
constexpr double kNow = 1500000000.9;

// The clock is pinned after the base's own SetUp, so that signatures can be compared with
// literals. The fake is built from the base's platform member, which is therefore constructed
// before it and destroyed after it.
struct PushTest : service_test::ServiceCallTest {
    void SetUp() override {
        ServiceCallTest::SetUp();
        setNow([] { return kNow; });
    }
    // Reads the defaults directly instead of asking the service, so it shows what was really
    // stored; the result is empty when there is no token.
    static std::optional<std::string> storedToken() {
        return foundation::UserDefaults::standard().string(QVSite::PushClient::deviceTokenKey);
    }
    // The count is a total since the fixture was built, not a number of new requests, so callers
    // that loop take the size beforehand and add to it. Reaching the count does not show that no
    // further request follows.
    bool waitAccepted(size_t count) {
        return waitFor([&] { return push.accepted().size() >= count; });
    }
    // This hides the base's settle(host), so the call has to name the base class to find it.
    void settle() { ServiceCallTest::settle(QVSite::Hosts::pushHost); }
    // Counts what reached the platform under the API prefix, whether the fake accepted it or not;
    // rfind with position 0 is a starts-with test, and each match adds 1. A settle probe has
    // another path and is not counted.
    size_t pushRequestsSeen() const {
        size_t count = 0;
        for (const auto& r : platform.requests()) count += r.path.rfind("/api/v1/", 0) == 0;
        return count;
    }

    FakePushService push{platform};
};

}  // namespace

TEST(Md5Hex, KnownDigests) {
    struct Case {
        std::string text;
        std::string digest;
    };
    // The last row is an id, a key and a timestamp run together, the same text the signature tests
    // below expect to be signed.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"中文推送", "c83dcbacdeffbdef74e32807e4871f56"},
        {"demo-push-iddemo-push-key1500000000", "253ed265a043482c95c629e384da5374"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConfigService::md5Hex(c.text), c.digest) << c.text;
    }
    // The fake service's own digest agrees on the signature layout: id, key, timestamp, no separators.
    EXPECT_EQ(FakePushService::signature("demo-push-id", "demo-push-key", "1500000000"),
              "253ed265a043482c95c629e384da5374");
}

TEST_F(PushTest, RequestsAreSignedWithOneTimestampAndTheBundlesIdAndKey) {
    // The id is a plist value so that a row can hold text or a number, and sentId fixes the JSON
    // type it must arrive as: 2100000001 has to be sent as a number, not as "2100000001".
    struct Case {
        const char* name;
        PlistValue id;
        std::string key;
        nlohmann::json sentId;
        std::string sign;
    };
    const Case cases[] = {
        {"text id", PlistValue(std::string("demo-push-id")), "demo-push-key", "demo-push-id",
         "253ed265a043482c95c629e384da5374"},
        {"number id", PlistValue(int64_t{2100000001}), "demo-push-key", 2100000001, "9a2fc592a05d65d772cf0176329a13f3"},
        // No separators: a character moved from the id's end to the key's start signs the same.
        {"moved character", PlistValue(std::string("demo-push-i")), "ddemo-push-key", "demo-push-i",
         "253ed265a043482c95c629e384da5374"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchBundle bundle({{"QVPushId", c.id}, {"QVPushKey", PlistValue(c.key)}});
        // The second changes while the call runs: the body must still hold the one it signed.
        auto calls = std::make_shared<std::atomic<int>>(0);
        // Each reading adds a second: the first gives 1500000000.9, the next 1500000001.9, so a
        // timestamp read anew for the body would show as 1500000001. The counter is shared because
        // the clock keeps the lambda after this pass of the loop, and atomic so that readings from
        // different threads stay distinct.
        setNow([calls] { return kNow + (*calls)++; });
        size_t before = push.accepted().size();
        service().registerPushDevice("00ff", "");
        ASSERT_TRUE(waitAccepted(before + 1));
        nlohmann::json body = *push.accepted().back().json;
        EXPECT_EQ(body["timestamp"], "1500000000");
        EXPECT_EQ(body["accessId"], c.sentId);
        EXPECT_EQ(body["sign"], c.sign);
        EXPECT_EQ(body["platform"], 2);
        EXPECT_EQ(body["deviceToken"], "00ff");
        // The console capture spans the whole test, so the third row, at index 2, waits for three
        // lines. Waiting here also keeps a row's reply handler from running under the next row's
        // clock and bundle.
        ASSERT_TRUE(waitLines("push device registered", static_cast<size_t>(&c - cases) + 1));
    }
    // The waits above only count accepted requests; this rules out an extra one that was sent with
    // a bad signature.
    EXPECT_TRUE(push.refused().empty());
}

TEST_F(PushTest, AnEmptyMemberRegistersTheDeviceAndStoresTheTokenOtherwiseTheMemberIsBound) {
    struct Case {
        std::string member;
        std::string path;
        bool stores;
    };
    const Case cases[] = {
        {"", "/api/v1/devices/device", true},
        {"42", "/api/v1/devices/user", false},
        {" ", "/api/v1/devices/user", false},  // blanks are a member id too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("member '" + c.member + "'");
        // All rows register the same token, so one left by an earlier row would make the check for
        // a stored token pass or the check for none fail.
        foundation::UserDefaults::standard().remove(QVSite::PushClient::deviceTokenKey);
        // A capture for each row keeps a line printed for an earlier row from ending this row's
        // wait.
        foundation::Console::Capture rowConsole;
        size_t before = push.accepted().size();
        service().registerPushDevice("abc123", c.member);
        ASSERT_TRUE(waitAccepted(before + 1));
        auto request = push.accepted().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.json->contains("userId"), !c.member.empty());
        if (c.stores) {
            // The token is read only after the reply's line, because the request being accepted
            // does not yet mean the reply was handled.
            ASSERT_TRUE(waitFor([&] { return rowConsole.contains("push device registered"); }));
            EXPECT_EQ(storedToken(), "abc123");
        } else {
            // For member 42 the line is: userId 42 result {"code":0,"msg":"ok"}. A blank member
            // leaves three spaces between the two words, which shows that it is not trimmed.
            std::string line = "userId " + c.member + R"( result {"code":0,"msg":"ok"})";
            ASSERT_TRUE(waitFor([&] { return rowConsole.contains(line); }));
            EXPECT_EQ(request.json->value("userId", ""), c.member);
            // Checked after the reply's line; any earlier, the token could be absent just because
            // the reply was still on its way.
            EXPECT_FALSE(storedToken());
        }
        // Both totals run over all rows so far, so a refused request in any of them would make
        // them differ.
        EXPECT_EQ(pushRequestsSeen(), push.accepted().size());
    }
}

TEST_F(PushTest, EveryRequestGoesToThePushHostThatMatchesTheApiHost) {
    // Removal and receipts send nothing without a stored token, so one is put there before the
    // four calls.
    foundation::UserDefaults::standard().set(QVSite::PushClient::deviceTokenKey, "stored");
    forEachApiHost(QVSite::Hosts::pushHost, QVSite::Hosts::testPushHost, [&](const std::string& pushHost, size_t row) {
        size_t before = push.accepted().size();
        service().registerPushDevice("stored", "");
        service().registerPushDevice("stored", "7");
        service().unbindPushUser();
        service().reportPushReceived("m1");
        // One request for each of the four calls. A failed assertion leaves only this lambda, so
        // the other host is still tried and the API host is put back.
        ASSERT_TRUE(waitAccepted(before + 4));
        // The row number serves as the total, since each row registers one device and binds one
        // member.
        ASSERT_TRUE(waitLines("push device registered", row));
        ASSERT_TRUE(waitLines("userId 7 result", row));
        auto accepted = push.accepted();
        // Checks all entries this row added and relies on no order among them, as the four calls
        // are made without waiting in between.
        for (size_t i = before; i < accepted.size(); ++i) {
            EXPECT_EQ(accepted[i].host, pushHost) << accepted[i].method << " " << accepted[i].path;
            EXPECT_EQ(accepted[i].scheme, "https");
        }
    });
}

TEST_F(PushTest, TheStoredTokenIsBoundToAMemberRegisteredAgainWithoutOneAndUnbound) {
    service().registerPushDevice("tok-1", "");
    // Binding uses the stored token, which is in place only once the registration's reply has been
    // handled.
    ASSERT_TRUE(waitLines("push device registered", 1));
    EXPECT_EQ(storedToken(), "tok-1");

    service().bindStoredDeviceToken("42");
    ASSERT_TRUE(waitAccepted(2));
    // The fixed indexes 1, 2 and 3 hold because each call is waited for before the next is made.
    auto bound = push.accepted()[1];
    EXPECT_EQ(bound.method, "POST");
    EXPECT_EQ(bound.path, "/api/v1/devices/user");
    EXPECT_EQ((*bound.json)["deviceToken"], "tok-1");
    EXPECT_EQ((*bound.json)["userId"], "42");
    ASSERT_TRUE(waitLines("userId 42 result", 1));

    service().bindStoredDeviceToken("");
    ASSERT_TRUE(waitAccepted(3));
    auto again = push.accepted()[2];
    EXPECT_EQ(again.path, "/api/v1/devices/device");
    EXPECT_EQ((*again.json)["deviceToken"], "tok-1");
    ASSERT_TRUE(waitLines("push device registered", 2));

    service().unbindPushUser();
    ASSERT_TRUE(waitAccepted(4));
    auto removal = push.accepted()[3];
    EXPECT_EQ(removal.method, "DELETE");
    EXPECT_EQ(removal.path, "/api/v1/devices/user");
    EXPECT_EQ((*removal.json)["deviceToken"], "tok-1");
    EXPECT_FALSE(removal.json->contains("userId"));
    EXPECT_TRUE(push.refused().empty());
}

TEST_F(PushTest, AFailedRegistrationKeepsTheEarlierTokenForRemovalAndReceipts) {
    service().registerPushDevice("earlier", "");
    ASSERT_TRUE(waitLines("push device registered", 1));
    EXPECT_EQ(storedToken(), "earlier");

    // The fake still counts the request as accepted and only answers it with 500, so "later" takes
    // one place in the totals below.
    push.setReply("POST", "/api/v1/devices/device", 500, R"({"code":500})");
    service().registerPushDevice("later", "");
    ASSERT_TRUE(waitFor([&] { return console.contains("push device registration failed: "); }));
    EXPECT_EQ(storedToken(), "earlier");
    // The failure is logged without the token that was being registered.
    EXPECT_FALSE(console.contains("later"));

    service().unbindPushUser();
    service().reportPushReceived("msg-9");
    // Four in all: two registrations, the removal and the receipt.
    ASSERT_TRUE(waitAccepted(4));
    for (const auto& request : push.accepted()) {
        // The registrations carry "earlier" and "later" by design, so only the other two requests
        // are compared.
        if (request.path == "/api/v1/devices/device") continue;
        EXPECT_EQ((*request.json)["deviceToken"], "earlier") << request.method << " " << request.path;
    }
    // The removal and the receipt were sent without a wait between them and may arrive in either
    // order; they take places 2 and 3, after the two registrations.
    auto receipt = push.accepted()[2].path == "/api/v1/stats/inc" ? push.accepted()[2] : push.accepted()[3];
    EXPECT_EQ(receipt.path, "/api/v1/stats/inc");
    EXPECT_EQ((*receipt.json)["pushId"], "msg-9");
    EXPECT_EQ((*receipt.json)["receive"], 1);
}

TEST_F(PushTest, WithoutAStoredTokenBindingRemovalAndReceiptsSendNothing) {
    service().bindStoredDeviceToken("42");
    service().unbindPushUser();
    service().reportPushReceived("msg-1");
    // Looks at the calls started, not at requests received, so there is no need to wait for
    // something that must not come.
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(PushTest, WithoutThePushIdOrKeyNothingIsSent) {
    // With a token in place, the missing bundle entry is the only reason left for binding, removal
    // and receipts to send nothing.
    foundation::UserDefaults::standard().set(QVSite::PushClient::deviceTokenKey, "stored");
    for (const char* missing : {"QVPushId", "QVPushKey"}) {
        SCOPED_TRACE(missing);
        ScratchBundle bundle({{missing, std::nullopt}});
        service().registerPushDevice("t", "");
        service().registerPushDevice("t", "42");
        service().bindStoredDeviceToken("42");
        service().unbindPushUser();
        service().reportPushReceived("msg-1");
        EXPECT_EQ(started.urls(), std::vector<std::string>{});
    }
    // The refused registrations of "t" must not have replaced the token that was there.
    EXPECT_EQ(storedToken(), "stored");
}

// The service's checks are what make the acceptance above mean something.
TEST_F(PushTest, TheFakeServiceRefusesRequestsThatAreNotSignedAsTheBundleSays) {
    // The first row sends this body unchanged and gets 200, so each refusal in the other rows
    // comes from that row's single change.
    nlohmann::json good = {{"timestamp", "1500000000"},
                           {"accessId", "demo-push-id"},
                           {"sign", FakePushService::signature("demo-push-id", "demo-push-key", "1500000000")},
                           {"deviceToken", "t"},
                           {"platform", 2}};
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        int status;
    };
    // The platform and the token are not part of the signed text, so their rows still carry a
    // valid signature and get 400, while a changed id, timestamp or sign gets 403.
    const std::vector<Case> cases = {
        {"as signed", [](nlohmann::json&) {}, 200},
        {"other timestamp", [](nlohmann::json& b) { b["timestamp"] = "1500000001"; }, 403},
        {"other id", [](nlohmann::json& b) { b["accessId"] = "someone-else"; }, 403},
        {"id as number", [](nlohmann::json& b) { b["accessId"] = 1; }, 403},
        {"upper-case sign", [](nlohmann::json& b) { b["sign"] = "253ED265A043482C95C629E384DA5374"; }, 403},
        {"no sign", [](nlohmann::json& b) { b.erase("sign"); }, 403},
        {"other platform", [](nlohmann::json& b) { b["platform"] = 1; }, 400},
        {"no token", [](nlohmann::json& b) { b.erase("deviceToken"); }, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json body = good;
        c.change(body);
        // Zero means that no reply has come yet. The handler writes to this local from its own
        // time, so the pass waits for it before going on.
        std::atomic<int> status{0};
        net::SimpleRequest request;
        request.url = std::string("https://") + QVSite::Hosts::pushHost + "/api/v1/devices/device";
        request.json = body;
        service().client().post(request, [&](const net::SimpleReply& reply) { status = reply.status; });
        ASSERT_TRUE(waitFor([&] { return status.load() != 0; }));
        EXPECT_EQ(status.load(), c.status);
    }
}
