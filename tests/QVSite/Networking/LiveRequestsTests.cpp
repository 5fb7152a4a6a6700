/*
 * Checks what the live-streaming request classes put on the wire. The central test walks a table:
 * for each row it scripts a reply on the fake platform, builds and sends the request, drops its
 * own reference, waits for a closure and compares the last recorded request with the row. The
 * other tests cover shared endpoint addresses, printed parameters, the profile URL with its
 * escaped id and fresh "t" value, and a failure that has no closure to report to. Replies have to
 * be scripted before a request is sent, and records are read after a wait has seen the outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "QVSite/App/Hosts.h"
#include "QVSite/Networking/AudienceLeaveRoomSucceed.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Networking/CreateChatRoomRequest.h"
#include "QVSite/Networking/CreateStreamRequest.h"
#include "QVSite/Networking/DeleteVideoRequest.h"
#include "QVSite/Networking/GetLiveEndInfo.h"
#include "QVSite/Networking/GetMemberListRequest.h"
#include "QVSite/Networking/GetMemberQcloudAppSign.h"
#include "QVSite/Networking/GetRoomListRequest.h"
#include "QVSite/Networking/GetRoomSceneConfigRequest.h"
#include "QVSite/Networking/GetSelfInfoRequest.h"
#include "QVSite/Networking/GetSiteIdIsRemoveAd.h"
#include "QVSite/Networking/GetUserSignSignature.h"
#include "QVSite/Networking/JoinRoomSucceed.h"
#include "QVSite/Networking/SetUpRoomSceneConfigRequest.h"
#include "QVSite/Networking/UpdateStreamStatusRequest.h"
#include "QVSite/Networking/UploadLivevideoUrl.h"
#include "QVSite/Networking/UserInfoRequest.h"
#include "QVSite/Networking/ValidatePhoneRequest.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/Url.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"

using namespace QVSite;
using Fields = std::multimap<std::string, std::string>;

// No row of the table below sends this class, so its base class and its default constructor are
// pinned at compile time instead.
static_assert(std::is_base_of_v<Networking::Request, GetUserSignSignature>);
static_assert(std::is_default_constructible_v<GetUserSignSignature>);

namespace {

// GoogleTest builds a new fixture for each test. The members are destroyed in reverse order, so
// the temporary home outlasts the platform.
struct LiveRequestsTest : testing::Test {
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
};

}  // namespace

TEST_F(LiveRequestsTest, EveryEndpointSendsItsMethodAddressAndParameters) {
    using Completion = Networking::Request::Completion;
    using Failure = Networking::Request::Failure;
    using Make = std::function<std::shared_ptr<Networking::Request>(Completion, Failure)>;
    const std::string api = Hosts::apiHost;
    const std::string mobile = testsupport::FakePlatform::mobileHost();
    // One endpoint and the request it has to produce. The query and form fields are compared as
    // whole multimaps, so a missing, extra or repeated parameter fails the row. An empty cookie
    // optional means that no Cookie header may arrive, which is not the same as an empty value.
    struct Case {
        // Used for the trace and also to pick the one row whose query is checked differently, so
        // renaming "UserInfoRequest" here means changing the check in the loop too.
        std::string name;
        Make make;
        std::string method, scheme, host, path;
        Fields query, form;
        std::optional<std::string> cookie;
    };
    // Parameters are listed decoded and as text: the status passed as the integer 3 is expected as
    // "3", and the offset 0 still has to be sent as "0" rather than left out.
    const Case cases[] = {
        {"UpdateStreamStatusRequest",
         [](auto c, auto f) { return UpdateStreamStatusRequest::create("s1", "live-7", 3, c, f); },
         "POST",
         "https",
         api,
         "/live/store/stream/ack",
         {},
         {{"siteId", "s1"}, {"status", "3"}, {"streamName", "live-7"}},
         {}},
        {"GetMemberListRequest",
         [](auto c, auto f) { return GetMemberListRequest::create("r9", "s1", c, f); },
         "GET",
         "https",
         api,
         "/live/store/chat/room/members",
         {{"roomId", "r9"}, {"siteId", "s1"}},
         {},
         {}},
        {"SetUpRoomSceneConfigRequest",
         [](auto c, auto f) {
             // The ampersand and the non-ASCII text test the escaping: an unescaped "&" would end
             // the introduce field early and start another one in the form body.
             return SetUpRoomSceneConfigRequest::create("s1", "live-7", "晚会", "介绍 & more", c, f);
         },
         "POST",
         "http",
         api,
         "/live/store/stream/scene/config",
         {},
         {{"introduce", "介绍 & more"}, {"sceneName", "晚会"}, {"siteId", "s1"}, {"streamName", "live-7"}},
         {}},
        {"GetSiteIdIsRemoveAd",
         [](auto c, auto f) { return GetSiteIdIsRemoveAd::create("s1", c, f); },
         "GET",
         "https",
         api,
         "/live/store/zhibo/removeAd",
         {{"siteId", "s1"}},
         {},
         {}},
        {"AudienceLeaveRoomSucceed",
         [](auto c, auto f) { return AudienceLeaveRoomSucceed::create("r9", "s1", "m5", c, f); },
         "POST",
         "https",
         api,
         "/live/store/chat/room/leave",
         {},
         {{"memberId", "m5"}, {"roomId", "r9"}, {"siteId", "s1"}},
         {}},
        {"GetRoomListRequest",
         [](auto c, auto f) { return GetRoomListRequest::create("s1", 0, 20, c, f); },
         "GET",
         "https",
         api,
         "/live/store/stream/list/all",
         {{"limit", "20"}, {"offset", "0"}, {"siteId", "s1"}},
         {},
         {}},
        {"GetRoomSceneConfigRequest",
         [](auto c, auto f) { return GetRoomSceneConfigRequest::create("s1", "live-7", c, f); },
         "GET",
         "http",
         api,
         "/live/store/stream/scene/config",
         {{"siteId", "s1"}, {"streamName", "live-7"}},
         {},
         {}},
        {"CreateStreamRequest",
         [](auto c, auto f) { return CreateStreamRequest::create("s1", c, f); },
         "POST",
         "https",
         api,
         "/live/store/stream/create",
         {},
         {{"siteId", "s1"}},
         {}},
        {"CreateChatRoomRequest",
         [](auto c, auto f) { return CreateChatRoomRequest::create("m1", "s1", "live-7", c, f); },
         "POST",
         "https",
         api,
         "/live/store/chat/room/create",
         {},
         {{"ownerId", "m1"}, {"siteId", "s1"}, {"streamName", "live-7"}},
         {}},
        {"ValidatePhoneRequest",
         [](auto c, auto f) { return ValidatePhoneRequest::create("s1", "+86 138", c, f); },
         "GET",
         "https",
         api,
         "/live/store/zhibo/validPhone",
         {{"phone", "+86 138"}, {"siteId", "s1"}},
         {},
         {}},
        {"DeleteVideoRequest",
         [](auto c, auto f) { return DeleteVideoRequest::create("s1", "", c, f); },
         "POST",
         "https",
         api,
         "/live/store/stream/delete",
         {},
         {{"siteId", "s1"}, {"streamName", ""}},
         {}},
        {"GetLiveEndInfo",
         [](auto c, auto f) { return GetLiveEndInfo::create("s1", "live-7", c, f); },
         "GET",
         "https",
         api,
         "/live/store/stream/info",
         {{"siteId", "s1"}, {"streamName", "live-7"}},
         {},
         {}},
        {"UploadLivevideoUrl",
         [](auto c, auto f) {
             // The value is itself a URL with its own "?" and "=", and it has to come back as one
             // videoUrl field. The duration goes in as a number and arrives as "3605".
             return UploadLivevideoUrl::create("s1", "live-7", "https://cos.example/v.mp4?a=1", 3605, c, f);
         },
         "POST",
         "https",
         api,
         "/live/store/stream/scene/videoUrl",
         {},
         {{"duration", "3605"},
          {"siteId", "s1"},
          {"streamName", "live-7"},
          {"videoUrl", "https://cos.example/v.mp4?a=1"}},
         {}},
        {"JoinRoomSucceed",
         [](auto c, auto f) { return JoinRoomSucceed::create("r9", "s1", "m5", c, f); },
         "POST",
         "https",
         api,
         "/live/store/chat/room/join",
         {},
         {{"memberId", "m5"}, {"roomId", "r9"}, {"siteId", "s1"}},
         {}},
        {"GetMemberQcloudAppSign",
         [](auto c, auto f) {
             // This request is default-constructed and filled in field by field, so the method,
             // the URL and both closures have to be set before the loop sends it.
             auto request = std::make_shared<GetMemberQcloudAppSign>();
             request->HTTPMethod = net::HttpMethod::GET;
             request->URL = GetMemberQcloudAppSign::address();
             request->completion = c;
             request->failure = f;
             return request;
         },
         "GET",
         "https",
         api,
         "/live/qcloud/appSign",
         {},
         {},
         {}},
        {"GetSelfInfoRequest",
         [](auto c, auto f) {
             // The token is passed by itself and not as a header; the row expects it back as the
             // cookie "access_token=tok-1".
             return std::make_shared<GetSelfInfoRequest>(net::HttpMethod::GET, clubMeURL(), std::nullopt, std::nullopt,
                                                         "tok-1", c, f);
         },
         "GET",
         "https",
         mobile,
         "/club/apiv1/me",
         {},
         {},
         "access_token=tok-1"},
        {"UserInfoRequest",
         [](auto c, auto) {
             // No failure closure is passed, so a failed reply for this row shows up as a wait
             // that runs out, not as a failure text. The row's query stays empty because the "t"
             // value differs on each call.
             return std::make_shared<UserInfoRequest>(net::HttpMethod::GET, userProfileURL("m5"), std::nullopt,
                                                      std::nullopt, std::nullopt, c, nullptr);
         },
         "GET",
         "https",
         mobile,
         "/club/apiv1/users/m5",
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is keyed by host, method and path. The scheme is not part of the key, which is
        // why it gets its own check below.
        platform.reply(c.host, c.method, c.path, 200, R"({"ok":true})");
        bool completed = false;
        std::optional<std::string> failed;
        // The flag is read from the scripted body, so a completion that is handed some other JSON
        // does not count as completed.
        auto request = c.make([&](const foundation::Json& json) { completed = json["ok"].boolean(); },
                              [&](const std::string& text) { failed = text; });
        request->send();
        // The test gives up its reference while the call is in flight; the closures can still run
        // only if the sent request is kept alive elsewhere.
        request.reset();
        // Either closure ends the wait, so a failure is reported with its text at once instead of
        // as a timeout.
        ASSERT_TRUE(testsupport::waitFor([&] { return completed || failed; }));
        EXPECT_TRUE(completed) << failed.value_or("");

        // Rows run one at a time and each waits for its outcome, so the newest record belongs to
        // this row.
        auto seen = platform.requests().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.scheme, c.scheme);
        EXPECT_EQ(seen.host, c.host);
        EXPECT_EQ(seen.path, c.path);
        if (c.name == "UserInfoRequest") {
            // The value is random, so the check is that "t" arrives exactly once.
            EXPECT_EQ(seen.queryItems.count("t"), 1u);
        } else {
            EXPECT_EQ(seen.queryItems, c.query);
        }
        EXPECT_EQ(seen.form, c.form);
        // A GET carries its parameters in the query and has no body. The other rows are POSTs,
        // whose parameters belong in the form, so their raw query has to be empty.
        if (c.method == "GET") {
            EXPECT_TRUE(seen.body.empty());
        } else {
            EXPECT_TRUE(seen.query.empty());
        }
        EXPECT_EQ(seen.header("Cookie"), c.cookie);
    }
    // One record per row: a repeated or additional request would raise the count.
    EXPECT_EQ(platform.requestCount(), std::size(cases));
}

TEST_F(LiveRequestsTest, TheSceneConfigurationClassesShareOnePlainHttpAddress) {
    // Comparing addresses, not text, proves that both classes return a reference to the same
    // string object.
    EXPECT_EQ(&GetRoomSceneConfigRequest::address(), &SetUpRoomSceneConfigRequest::address());
    EXPECT_EQ(GetRoomSceneConfigRequest::address(),
              std::string("http://") + Hosts::apiHost + "/live/store/stream/scene/config");
    // Created once: every object reads the same text.
    EXPECT_EQ(&CreateStreamRequest::address(), &CreateStreamRequest::address());
    // The request is built just to read its URL and is not sent, so it needs no closures.
    EXPECT_EQ(CreateStreamRequest::create("s", nullptr, nullptr)->URL, CreateStreamRequest::address());
}

TEST_F(LiveRequestsTest, StreamStatusPrintsItsParameters) {
    // The parameters are printed while the request is being created, so the capture has to start
    // before create is called.
    foundation::Console::Capture console;
    auto request = UpdateStreamStatusRequest::create("s1", "live-7", 2, nullptr, nullptr);
    // The keys come out in alphabetical order, not in argument order, with text quoted and the
    // number bare.
    EXPECT_EQ(console.lines(), std::vector<std::string>{R"(["siteId": "s1", "status": 2, "streamName": "live-7"])"});
    ASSERT_TRUE(request->params);
    // The stored parameter keeps its integer type; the text "2" would not compare equal.
    EXPECT_EQ(request->params->at("status"), net::ParameterValue(int64_t{2}));
}

TEST(UserProfileURLTest, EachCallHasAFreshUpperCaseUUID) {
    std::string first = userProfileURL("12345");
    std::string second = userProfileURL("12345");
    std::string prefix = std::string(Hosts::mobileRoot) + "/club/apiv1/users/12345?t=";
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the URL begins with the prefix.
    ASSERT_EQ(first.rfind(prefix, 0), 0u);
    ASSERT_EQ(second.rfind(prefix, 0), 0u);
    // The pattern is that of a random version 4 UUID: the third group starts with 4 and the fourth
    // with 8, 9, A or B. Lower-case digits do not match, and regex_match has to consume the whole
    // rest of the URL, so nothing may follow the UUID.
    std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first.substr(prefix.size()), uuid)) << first;
    EXPECT_TRUE(std::regex_match(second.substr(prefix.size()), uuid)) << second;
    EXPECT_NE(first, second);
}

TEST(UserProfileURLTest, AnIdStaysOnePathSegment) {
    const std::string base = "/club/apiv1/users/";
    // Each id would change the URL if it were inserted raw: dots walk up the path, "/" adds a
    // segment, "?" starts the query and "#" the fragment. "%2F" has to have its percent sign
    // escaped too, or decoding would yield "/" instead of the id.
    for (const std::string id : {"../x", "..", ".", "a/b?c", "a#b", "中 文", "%2F"}) {
        SCOPED_TRACE(id);
        auto url = foundation::Url::parse(userProfileURL(id));
        ASSERT_TRUE(url);
        ASSERT_EQ(url->path().rfind(base, 0), 0u);
        std::string segment = url->path().substr(base.size());
        EXPECT_EQ(segment.find('/'), std::string::npos);
        // A bare ".." or "." is a dot segment, which URL normalisation removes together with its
        // meaning as an id.
        EXPECT_NE(segment, "..");
        EXPECT_NE(segment, ".");
        EXPECT_EQ(foundation::percentDecode(segment), id);
        // A raw "#" from "a#b" would turn the rest, including the "t" parameter, into a fragment.
        EXPECT_FALSE(url->fragment());
        EXPECT_TRUE(url->queryValue("t"));
        // A raw "?" from "a/b?c" would make "c" the start of the query.
        EXPECT_FALSE(url->queryValue("c"));
    }
}

TEST_F(LiveRequestsTest, AnOddIdReachesTheServerAsOneSegment) {
    // The reply is scripted under the decoded path, while the last check of this test looks at the
    // path as it was sent.
    platform.reply(testsupport::FakePlatform::mobileHost(), "GET", "/club/apiv1/users/../x", 200, R"({"nick":"n"})");
    std::string nick;
    auto request = std::make_shared<UserInfoRequest>(
        net::HttpMethod::GET, userProfileURL("../x"), std::nullopt, std::nullopt, std::nullopt,
        [&](const foundation::Json& json) { nick = json["nick"].string(); }, nullptr);
    request->send();
    ASSERT_TRUE(testsupport::waitFor([&] { return !nick.empty(); }));
    // Once the slash is escaped, the two dots are part of a longer segment and can stay as they
    // are.
    EXPECT_EQ(platform.requests().back().rawPath, "/club/apiv1/users/..%2Fx");
}

TEST_F(LiveRequestsTest, AFailingUserInfoRequestRunsNoClosure) {
    platform.reply(testsupport::FakePlatform::mobileHost(), "GET", "/club/apiv1/users/m5", 500, "{}");
    bool completed = false;
    auto request = std::make_shared<UserInfoRequest>(
        net::HttpMethod::GET, userProfileURL("m5"), std::nullopt, std::nullopt, std::nullopt,
        [&](const foundation::Json&) { completed = true; }, nullptr);
    // Without a failure closure nothing announces the end of the call, so the test watches for the
    // request object to be destroyed. Its own reference has to go first, or the wait could not
    // succeed.
    std::weak_ptr<Networking::Request> alive = request;
    request->send();
    request.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return alive.expired(); }));
    EXPECT_FALSE(completed);
    EXPECT_EQ(platform.requestCount(), 1u);
}
