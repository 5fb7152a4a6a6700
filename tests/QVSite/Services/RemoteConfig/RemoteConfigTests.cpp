/*
 * Drives the remote advertisement and notice settings from the request to what the user sees. A
 * fetch goes to the fake platform, its reply is stored in user defaults under the setting's own
 * key, and the notice check and the launch advertisement later read that stored record and compare
 * its window with the time. Some tests run a real fetch; others write the record into defaults
 * themselves, to try shapes such as arrays or plain text. Cases in a loop share defaults, so each
 * one sets or removes its record before it checks anything.
 */
#include <optional>
#include <tuple>
#include <vector>

#include "RemoteConfigFixture.h"
#include "kits/LaunchAd.h"
#include "kits/LaunchAdView.h"
#include "ui/views/ImageView.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ViewController.h"
#include "ui/controllers/Window.h"

using namespace remote_test;

namespace {

// The arguments of one notice callback, kept together so that the defaulted equality compares a
// whole call at once and a failure in one field fails the comparison.
struct NoticeResult {
    bool shown = false;
    std::string picture;
    std::string link;
    int64_t closeStyle = 0;
    bool operator==(const NoticeResult&) const = default;
};

// Gathers the calls in a list instead of keeping the last one, so that a callback run twice or not
// at all shows up. The list is returned straight after the check, without draining the main queue,
// and the lambda writes to a local by reference: this works because the service answers before
// checkRemoteNotice returns.
std::vector<NoticeResult> checkNotice(ConfigService& service) {
    std::vector<NoticeResult> calls;
    service.checkRemoteNotice([&](bool shown, const std::string& picture, const std::string& link, int64_t closeStyle) {
        calls.push_back({shown, picture, link, closeStyle});
    });
    return calls;
}

// Keeps the links in the order of the clicks, so a test can tell one click from a doubled one.
struct ClickRecorder : kits::LaunchAdDelegate {
    std::vector<std::string> links;
    void launchAdClicked(const std::string& link) override { links.push_back(link); }
};

// Adds to the shared fixture a fetch that a test can wait for, whatever the reply does to the
// stored record.
struct RemoteSettingsTest : RemoteConfigTest {
    // Fetches path and stores the reply under key on the main queue, as start-up does;
    // answers once the store has run.
    bool fetchAndStore(const std::string& path, const std::string& key) {
        // On the heap and shared with both lambdas, because the wait can give up before the reply
        // comes; a late store would then write to a local that is gone.
        auto stored = std::make_shared<bool>(false);
        // The lambdas hold this plain reference until the store has run, so don't renew the
        // service while a fetch is pending.
        auto& settings = service();
        settings.fetchAppConfig(path, [&settings, key, stored](const net::SimpleReply& reply) {
            dispatch::async([&settings, reply, key, stored] {
                settings.storeRemoteConfig(reply, key);
                *stored = true;
            });
        });
        // Waits for the flag and not for the key in defaults: a non-JSON reply removes the key and
        // a failed one leaves the old record, so the key can't tell that the store is done. False
        // means the wait gave up.
        return runUntil([stored] { return *stored; });
    }
};

}  // namespace

// isDue takes the time as an argument, so this needs neither fixture nor clock, and the bounds can
// be tried to the fraction of a millisecond.
TEST(RemoteConfigWindowTest, ARecordIsDueOnlyStrictlyInsideItsWindow) {
    // Milliseconds as a double. Near 1.7e12 neighbouring doubles lie about 0.00024 apart, so now -
    // 0.25 and now + 0.25 in the fractional case are exact and don't collapse into now.
    const double now = 1'700'000'000'000.0;
    struct Case {
        const char* name;
        json record;
        bool due;
    };
    // A missing start leaves the window open on that side, while a missing end closes it. A start
    // that is there but isn't a number, null included, also makes the record not due. The text
    // cases use "0" and "99999999999999", which as numbers would lie on the right side of now, so
    // they fail if text is ever converted.
    const std::vector<Case> cases = {
        {"inside", {{"start_time", now - 1}, {"end_time", now + 1}}, true},
        {"before the start", {{"start_time", now + 1}, {"end_time", now + 1000}}, false},
        {"after the end", {{"start_time", now - 1000}, {"end_time", now - 1}}, false},
        {"exactly at the start", {{"start_time", now}, {"end_time", now + 1000}}, false},
        {"exactly at the end", {{"start_time", now - 1000}, {"end_time", now}}, false},
        {"start missing, end ahead", {{"end_time", now + 1}}, true},
        {"end missing", {{"start_time", now - 1}}, false},
        {"both missing", json::object(), false},
        {"end before start", {{"start_time", now + 5}, {"end_time", now - 5}}, false},
        {"fractional milliseconds", {{"start_time", now - 0.25}, {"end_time", now + 0.25}}, true},
        {"start as text", {{"start_time", "0"}, {"end_time", now + 1}}, false},
        {"end as text", {{"start_time", now - 1}, {"end_time", "99999999999999"}}, false},
        {"start null", {{"start_time", nullptr}, {"end_time", now + 1}}, false},
        {"start as a Boolean", {{"start_time", false}, {"end_time", now + 1}}, false},
        {"not an object", json::array({now - 1, now + 1}), false},
        {"text record", "due", false},
    };
    // The json value is wrapped in foundation::Json, the type isDue takes; the case name is
    // printed because the values alone wouldn't tell which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(QVSite::RemoteSettings::isDue(foundation::Json(c.record), now), c.due) << c.name;
    }
}

TEST_F(RemoteSettingsTest, EachSettingIsAskedOfTheCurrentApiHostWithTheSiteIdAsLastSegment) {
    struct Case {
        const char* name;
        std::string infoEntries;
        std::string host;
    };
    // The id is written once as a plist string and once as an integer; both must give the same
    // last path segment, 10001. The host changes along with it, on the same service, so a host
    // remembered from the first case would fail the second.
    const std::vector<Case> cases = {
        {"text id, production host", "<key>QVSiteId</key><string>10001</string>", QVSite::Hosts::apiHost},
        {"integer id, test host", "<key>QVSiteId</key><integer>10001</integer>", QVSite::Hosts::testApiHost},
    };
    for (const auto& c : cases) {
        writeInfoPlist(c.infoEntries);
        service().apiConnection().setHost(c.host);
        // The platform's request list grows through the whole test, so each case looks only at
        // what came after this count. With 0 seen before the first case, the second starts at 2
        // and expects 4.
        size_t seen = platform.requestCount();
        ASSERT_TRUE(fetchAndStore(QVSite::RemoteSettings::adConfigPath, QVSite::RemoteSettings::remoteAdKey)) << c.name;
        ASSERT_TRUE(fetchAndStore(QVSite::RemoteSettings::noticeConfigPath, QVSite::RemoteSettings::remoteNoticeKey))
            << c.name;
        auto requests = platform.requests();
        ASSERT_EQ(requests.size(), seen + 2) << c.name;
        std::vector<std::string> paths;
        for (size_t i = seen; i < requests.size(); ++i) {
            const auto& r = requests[i];
            EXPECT_EQ(r.scheme, "https") << c.name;
            EXPECT_EQ(r.host, c.host) << c.name;
            EXPECT_EQ(r.method, "GET") << c.name;
            EXPECT_EQ(r.query, "") << c.name;
            EXPECT_EQ(r.body, "") << c.name;
            EXPECT_FALSE(r.header("Cookie")) << c.name;
            paths.push_back(r.path);
        }
        // The order is fixed, advertisement before notice, because each fetch is waited for before
        // the next one starts.
        EXPECT_EQ(paths, (std::vector<std::string>{"/app/config/ad/10001", "/app/config/notice/10001"})) << c.name;
        EXPECT_TRUE(defaults().json(QVSite::RemoteSettings::remoteAdKey)) << c.name;
        EXPECT_TRUE(defaults().json(QVSite::RemoteSettings::remoteNoticeKey)) << c.name;
    }
}

TEST_F(RemoteSettingsTest, StartUpFormStoresEachReplyUnderItsKeyOnTheMainQueue) {
    // The two records differ in every field, so replies stored under each other's key would be
    // noticed. Their windows, 1 to 2 and 3 to 4 ms, are long past, which doesn't matter here:
    // storing doesn't look at the window.
    json ad = FakeAppConfigApi::adRecord(1, 2, "https://img.example/a.png", "https://go.example/a");
    json notice = FakeAppConfigApi::noticeRecord(3, 4, "https://img.example/n.png", "https://go.example/n", 1);
    api.setRecord(Setting::ad, ad);
    api.setRecord(Setting::notice, notice);
    // Without a callback the service stores the reply itself and picks the key from the path.
    service().fetchAppConfig(QVSite::RemoteSettings::adConfigPath);
    service().fetchAppConfig(QVSite::RemoteSettings::noticeConfigPath);
    // Both keys are missing in the fresh sandbox, so their presence shows that both stores have
    // run. The two fetches overlap, and either may finish first.
    ASSERT_TRUE(runUntil([] {
        return defaults().contains(QVSite::RemoteSettings::remoteAdKey) &&
               defaults().contains(QVSite::RemoteSettings::remoteNoticeKey);
    }));
    EXPECT_EQ(defaults().json(QVSite::RemoteSettings::remoteAdKey)->raw(), ad);
    EXPECT_EQ(defaults().json(QVSite::RemoteSettings::remoteNoticeKey)->raw(), notice);
}

// Two things decide the outcome: an error status or a lost connection keeps the old record
// whatever the body says, and a success status either replaces it with the JSON or, if the body
// can't be parsed, removes it.
TEST_F(RemoteSettingsTest, AGoodReplyReplacesTheRecordANonJsonOneRemovesItAFailureKeepsIt) {
    enum class Outcome { replaced, removed, kept };
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string contentType;
        bool drop;
        Outcome outcome;
    };
    // Shares no value with the old record below, so replaced and kept can't be mistaken for each
    // other.
    const json fresh = {{"start_time", 10}, {"end_time", 20}, {"notice_type", 1}};
    const std::vector<Case> cases = {
        {"200 with a JSON object", 200, fresh.dump(), "application/json", false, Outcome::replaced},
        {"201 with a JSON object", 201, fresh.dump(), "application/json", false, Outcome::replaced},
        {"200 with an HTML page", 200, "<html>maintenance</html>", "text/html", false, Outcome::removed},
        {"200 with an empty body", 200, "", "application/json", false, Outcome::removed},
        {"200 with broken JSON", 200, "{\"start_time\":", "application/json", false, Outcome::removed},
        {"500 with a JSON body", 500, R"({"msg":"busy"})", "application/json", false, Outcome::kept},
        {"404", 404, R"({"msg":"no such site"})", "application/json", false, Outcome::kept},
        {"connection dropped", 200, "", "application/json", true, Outcome::kept},
    };
    const json old = {{"start_time", 1}, {"end_time", 2}, {"old", true}};
    for (const auto& c : cases) {
        // Runs every case for both settings, since each has its own path and key but must follow
        // the same rule.
        for (auto [setting, path, key] :
             {std::tuple{Setting::ad, QVSite::RemoteSettings::adConfigPath, QVSite::RemoteSettings::remoteAdKey},
              std::tuple{Setting::notice, QVSite::RemoteSettings::noticeConfigPath,
                         QVSite::RemoteSettings::remoteNoticeKey}}) {
            // Put back before each fetch, because the case before may have replaced or removed it.
            defaults().set(key, foundation::Json(old));
            if (c.drop) {
                // A dropped connection is set up on the platform by host, method and path, with
                // the fixture's site id 10001; the case's status and body are not used then.
                platform.drop(QVSite::Hosts::apiHost, "GET", FakeAppConfigApi::path(setting, "10001"));
            } else {
                api.setReply(setting, c.status, c.body, c.contentType);
            }
            ASSERT_TRUE(fetchAndStore(path, key)) << c.name;
            auto stored = defaults().json(key);
            switch (c.outcome) {
                case Outcome::replaced:
                    ASSERT_TRUE(stored) << c.name;
                    EXPECT_EQ(stored->raw(), fresh) << c.name << " " << key;
                    break;
                case Outcome::removed:
                    // Asks for the key itself, so that a leftover value which merely can't be read
                    // doesn't pass as removed.
                    EXPECT_FALSE(defaults().contains(key)) << c.name << " " << key;
                    break;
                case Outcome::kept:
                    ASSERT_TRUE(stored) << c.name;
                    EXPECT_EQ(stored->raw(), old) << c.name << " " << key;
                    break;
            }
        }
        if (c.drop) api = FakeAppConfigApi(platform);  // routes back to the fixture's own
    }
}

TEST_F(RemoteSettingsTest, WithoutASiteIdNothingIsSentAndStoredRecordsStay) {
    // Replaces the Info.plist from SetUp with one that has no site id entry at all.
    writeInfoPlist("");
    const json old = {{"start_time", 1}, {"end_time", 2}};
    defaults().set(QVSite::RemoteSettings::remoteNoticeKey, foundation::Json(old));
    bool called = false;
    service().fetchAppConfig(QVSite::RemoteSettings::noticeConfigPath,
                             [&called](const net::SimpleReply&) { called = true; });
    service().fetchAppConfig(QVSite::RemoteSettings::adConfigPath);
    // The observer sees requests as they start, so this can be checked at once. The drain after it
    // lets anything queued on the main queue run, so that a late callback or store would be caught
    // by the checks below.
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(called);
    EXPECT_EQ(defaults().json(QVSite::RemoteSettings::remoteNoticeKey)->raw(), old);
}

TEST_F(RemoteSettingsTest, TheNoticeCallbackSaysWhetherTheStoredNoticeIsDueAndWithWhat) {
    // The service takes no time here and reads it itself, so the windows are laid around the
    // current time. An hour on each side, 3,600,000 ms, is far more than the loop needs, and no
    // case turns due or expires while it runs.
    const double now = FakeAppConfigApi::nowMs();
    const double hour = 3600e3;
    const std::string picture = "https://img.example/notice.png";
    const std::string link = "https://go.example/sale";
    // Not due is told by a close style of -1, which differs from the 0 of a due notice whose style
    // is missing or isn't a number.
    const NoticeResult none{false, "", "", -1};
    struct Case {
        const char* name;
        std::optional<json> stored;
        NoticeResult expected;
    };
    // Once the window is open, bad details don't hide the notice. A picture given as 12 becomes
    // empty text, a style given as "2" becomes 0, and an unknown style such as 7 is passed on as
    // it is.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, none},
        {"due, corner close",
         FakeAppConfigApi::noticeRecord(now - hour, now + hour, picture, link, 2),
         {true, picture, link, 2}},
        {"due, close above",
         FakeAppConfigApi::noticeRecord(now - hour, now + hour, picture, link, 1),
         {true, picture, link, 1}},
        {"due, unknown close style",
         FakeAppConfigApi::noticeRecord(now - hour, now + hour, picture, link, 7),
         {true, picture, link, 7}},
        {"due without a close style",
         json{{"start_time", now - hour}, {"end_time", now + hour}, {"notice_url", picture}, {"notice_link", link}},
         {true, picture, link, 0}},
        {"due without picture or link", json{{"end_time", now + hour}, {"notice_type", 1}}, {true, "", "", 1}},
        {"due with a picture that is not text",
         json{{"end_time", now + hour}, {"notice_url", 12}, {"notice_link", link}, {"notice_type", "2"}},
         {true, "", link, 0}},
        {"not yet open", FakeAppConfigApi::noticeRecord(now + hour, now + 2 * hour, picture, link, 2), none},
        {"expired", FakeAppConfigApi::noticeRecord(now - 2 * hour, now - hour, picture, link, 2), none},
        {"end missing", json{{"start_time", now - hour}, {"notice_url", picture}}, none},
        {"malformed start", json{{"start_time", "yesterday"}, {"end_time", now + hour}}, none},
        {"stored value not an object", json::array({1, 2, 3}), none},
    };
    for (const auto& c : cases) {
        if (c.stored) {
            defaults().set(QVSite::RemoteSettings::remoteNoticeKey, foundation::Json(*c.stored));
        } else {
            // Removing the key makes the case independent of its place in the list.
            defaults().remove(QVSite::RemoteSettings::remoteNoticeKey);
        }
        auto calls = checkNotice(service());
        // Stops before calls[0] is read if there was no call. A notice that isn't due must still
        // be answered, and exactly once.
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0], c.expected) << c.name;
    }
}

TEST_F(RemoteSettingsTest, AFailedFetchLeavesTheEarlierNoticeInForceAndANonJsonReplyEndsIt) {
    // No reply has been set yet, so the fake API serves its own notice, which is due and has close
    // style 2.
    ASSERT_TRUE(fetchAndStore(QVSite::RemoteSettings::noticeConfigPath, QVSite::RemoteSettings::remoteNoticeKey));
    const NoticeResult due{true, FakeAppConfigApi::noticeImageUrl(), FakeAppConfigApi::noticeLink(), 2};
    EXPECT_EQ(checkNotice(service()), std::vector<NoticeResult>{due});

    // An error status leaves the stored record alone, so the check gives the same answer as
    // before, even though the body is valid JSON.
    api.setReply(Setting::notice, 503, R"({"msg":"down"})");
    ASSERT_TRUE(fetchAndStore(QVSite::RemoteSettings::noticeConfigPath, QVSite::RemoteSettings::remoteNoticeKey));
    EXPECT_EQ(checkNotice(service()), std::vector<NoticeResult>{due});

    // The status is a success but the body isn't JSON, so the record is removed and the check
    // finds nothing, although the notice's window is still open.
    api.setReply(Setting::notice, 200, "<html></html>", "text/html");
    ASSERT_TRUE(fetchAndStore(QVSite::RemoteSettings::noticeConfigPath, QVSite::RemoteSettings::remoteNoticeKey));
    EXPECT_EQ(checkNotice(service()), (std::vector<NoticeResult>{{false, "", "", -1}}));
}

TEST_F(RemoteSettingsTest, ADueAdvertisementShowsItsImageAndHandsItsLinkToTheDelegate) {
    ASSERT_TRUE(fetchAndStore(QVSite::RemoteSettings::adConfigPath, QVSite::RemoteSettings::remoteAdKey));
    // A visible key window is put up and the queue drained first, so that its own set-up is over
    // before the advertisement is asked for.
    auto window = ui::Window::create();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    dispatch::MainQueue::shared().drain();

    // Duration and skip button are set by the caller; the service must fill in just the picture
    // and the link from the record and leave these two alone.
    auto configuration = kits::LaunchAdImageConfiguration::defaultConfiguration();
    configuration.duration = 3;
    configuration.skipButtonType = kits::LaunchAdSkipButtonType::Text;
    auto delegate = std::make_shared<ClickRecorder>();
    service().showLaunchAd(configuration, delegate);

    // Read without draining the queue: the view is up when showLaunchAd returns, and only its
    // picture arrives later.
    auto ad = kits::LaunchAd::currentView();
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->configuration().imageSource, FakeAppConfigApi::adImageUrl());
    EXPECT_EQ(ad->configuration().link, FakeAppConfigApi::adLink());
    // What the caller chose stays.
    EXPECT_EQ(ad->configuration().duration, 3);
    EXPECT_EQ(ad->configuration().skipButtonType, kits::LaunchAdSkipButtonType::Text);
    // The picture is loaded after the view appears, so the test waits for it before looking at a
    // pixel.
    ASSERT_TRUE(runUntil([&] { return ad->imageView()->image() != nullptr; }));
    EXPECT_EQ(ad->imageView()->image()->pixelAt(5, 5), ui::Color::fromRGB(0xFF8C00));

    ui::Probe(window).tap(ad->imageView());
    // Comparing the whole list also catches a tap that is reported twice.
    EXPECT_EQ(delegate->links, std::vector<std::string>{FakeAppConfigApi::adLink()});
}

TEST_F(RemoteSettingsTest, AnAdvertisementOutsideItsWindowOrUnreadableShowsNothing) {
    auto window = ui::Window::create();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    dispatch::MainQueue::shared().drain();
    const double now = FakeAppConfigApi::nowMs();
    const double hour = 3600e3;
    // Serves as a marker: any advertisement shown from these records would carry this address in
    // its configuration.
    const std::string image = "https://img.example/never.png";
    struct Case {
        const char* name;
        std::optional<json> stored;
    };
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt},
        {"not yet open", FakeAppConfigApi::adRecord(now + hour, now + 2 * hour, image, "")},
        {"expired", FakeAppConfigApi::adRecord(now - 2 * hour, now - hour, image, "")},
        {"end missing", json{{"start_time", now - hour}, {"ad_url", image}}},
        {"malformed end", json{{"start_time", now - hour}, {"end_time", "tomorrow"}, {"ad_url", image}}},
        {"not an object", json("ad")},
    };
    for (const auto& c : cases) {
        if (c.stored) {
            defaults().set(QVSite::RemoteSettings::remoteAdKey, foundation::Json(*c.stored));
        } else {
            defaults().remove(QVSite::RemoteSettings::remoteAdKey);
        }
        service().showLaunchAd(kits::LaunchAdImageConfiguration::defaultConfiguration(), nullptr);
        // Gives an advertisement shown late through the main queue the chance to appear before the
        // test states that there is none.
        dispatch::MainQueue::shared().drain();
        EXPECT_FALSE(kits::LaunchAd::currentView()) << c.name;
        // The last configuration may stem from an earlier advertisement, so having one is no
        // failure; it just must not carry this test's picture.
        auto last = kits::LaunchAd::lastConfiguration();
        EXPECT_TRUE(!last || last->imageSource != image) << c.name;
    }
}
