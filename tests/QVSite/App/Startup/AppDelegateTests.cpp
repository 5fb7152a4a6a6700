/*
 * Drives the application delegate through launch, walkthrough, push, orientation, returned URLs
 * and the launch advertisement, and checks the outcome in windows, stored defaults and the
 * requests that the fakes record. The fixture writes the stored state first and makes the delegate
 * afterwards, because a delegate starts from the configuration it finds stored. Cases then call
 * the delegate directly or send events through the shared application and the fake notifications,
 * and run the main queue where an effect arrives later. Much of this state is process-wide, such
 * as the shared application, the messaging client and two QVSite flags, so set-up and tear-down
 * both reset parts of it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/App/AppDelegate.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/FullScreenVideoPlayer.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Site/NoneNavViewController.h"
#include "QVSite/Chrome/QVNavViewController.h"
#include "QVSite/Chrome/QVSliderMenuController.h"
#include "QVSite/Chrome/AdvertiseViewController.h"
#include "QVSite/Services/RemoteSettings.h"
#include "QVSite/Site/QVViewController.h"
#include "QVSite/Chrome/WalkthroughViewController.h"
#include "QVSite/Site/WebScreenFlags.h"
#include "cloud/MessagingClient.h"
#include "dispatch/MainQueue.h"
#include "foundation/Keychain.h"
#include "foundation/UserDefaults.h"
#include "kits/InAppBrowserController.h"
#include "kits/LaunchAd.h"
#include "kits/LaunchAdView.h"
#include "kits/ShareKit.h"
#include "kits/SlideMenuController.h"
#include "kits/UpdatePrompt.h"
#include "support/FakeStoreLookup.h"
#include "support/IoWait.h"
#include "support/ScopedStartObserver.h"
#include "support/ScratchBundle.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/WebFixture.h"
#include "support/app/FakeAppConfigApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakePushService.h"
#include "support/app/FakeSiteApi.h"
#include "support/app/FakeSitePages.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/Application.h"
#include "ui/graphics/Color.h"
#include "ui/controllers/InterfaceOrientation.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/SystemInfo.h"
#include "ui/controllers/Window.h"
#include "web/Engine.h"

namespace {

using QVSite::AppDelegate;
using QVSite::ConfigService;
using testsupport::ScratchBundle;

// The application delegate against the fake platform and the real web engine, in a
// fresh sandbox with the site's pages as the stored site URL.
class AppDelegateTest : public testsupport::UiTest {
protected:
    // Order matters here: the engine starts before the fixture is built, the pages need the
    // fixture's platform, and the site URL and configuration are stored before the delegate that
    // reads them is made.
    void SetUp() override {
        UiTest::SetUp();
        std::string error;
        if (!web::Engine::start(&error)) {
            // FAIL returns from SetUp, and the test framework then skips the test body but still
            // runs TearDown, which is why TearDown checks the delegate for null before using it.
            FAIL() << error;
        }
        fixture = std::make_unique<testsupport::WebFixture>(
            std::make_unique<testsupport::FakePlatform>(std::vector<std::string>{testsupport::FakeStoreLookup::host}));
        pages = std::make_unique<testsupport::FakeSitePages>(fixture->platform());
        // Held as a member so that the override lasts for the whole case; TearDown releases it
        // before the fixture whose data store it refers to.
        store = std::make_unique<QVSite::BaseViewController::DataStoreOverride>(fixture->dataStore());
        foundation::UserDefaults::standard().set(QVSite::SiteIdentity::siteUrlKey,
                                                 testsupport::FakeSitePages::siteUrl());
        // "t4" is a type without a side menu, so by default the main screen is a plain navigation
        // controller.
        useNavType("t4");
        cloud::MessagingClient::reset();
        // Both flags are globals that outlive a case. With the second one false the first screen
        // does not ask for a notice, which would otherwise be presented over the screens under
        // test; the advertisement case turns it on again.
        QVSite::firstPageShown = false;
        QVSite::noticeNotYetRequested = false;
        delegate = std::make_shared<AppDelegate>(environment);
        // Both keys are 48 characters long, the second as 47 letters and a final digit. They
        // differ, so the start-up case would notice if application id and client key were swapped.
        delegate->messagingKeys = {std::string(48, 'a'), std::string(47, 'b') + "9"};
        ui::Application::shared().setDelegate(delegate);
    }
    void TearDown() override {
        // Dropping the root first releases the screens while the engine, the pages and the data
        // store they may use still exist.
        if (delegate && delegate->window) delegate->window->setRootViewController(nullptr);
        // The main screens' platform calls may still be on their way: their replies use this
        // case's environment, so they are handled now, not in the next case.
        if (delegate) delegate->services.config->client().waitForHandledReplies();
        delegate.reset();
        // Blocks still queued run now, before the override, the pages and the fixture go away
        // underneath them.
        dispatch::MainQueue::shared().drain();
        cloud::MessagingClient::reset();
        // Released in the reverse of the order in which SetUp built them, since the pages and the
        // override were both made from the fixture.
        store.reset();
        pages.reset();
        fixture.reset();
        QVSite::noticeNotYetRequested = true;
        UiTest::TearDown();
    }

    // The stored site configuration, as an earlier run fetched it; the next delegate made starts with it.
    static void useNavType(const std::string& navType) {
        // Writes a complete reply under the cache key, with one menu entry that leads to the
        // site's own page. Only the navigation type varies between callers; a delegate that
        // already exists is not expected to pick up the change.
        foundation::UserDefaults::standard().set(
            QVSite::SiteConfigCache::siteConfigKey,
            testsupport::FakeSiteApi::publicInfoReply("#333333", "#ffffff", navType,
                                                      {{"首页", testsupport::FakeSitePages::siteUrl(), "\uf015"}}));
    }

    // The delegate with a window of its own, as start-up leaves it before the first screen.
    void giveWindow() {
        delegate->window = ui::Window::create();
        delegate->window->makeKeyAndVisible();
    }

    // Keeps the main queue running while it waits, so work posted there can make the condition
    // true. The result tells whether the condition was met within the time, so callers assert on
    // it.
    static bool waitFor(const std::function<bool()>& condition, double seconds = testsupport::ioTimeoutSeconds) {
        return dispatch::MainQueue::shared().runUntilSeconds(condition, seconds);
    }

    // The root site screen of a main screen, whichever container holds it.
    static std::shared_ptr<QVSite::QVNavViewController> rootScreen(const std::shared_ptr<ui::ViewController>& root) {
        // With a side menu the root is the slide menu container and the navigation controller is
        // its main screen; without one the root is the navigation controller itself. A null result
        // means that the root is neither, that the stack is empty, or that its first screen has
        // another type, so callers also use this as the check that the main screen is showing.
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root);
        if (auto container = std::dynamic_pointer_cast<kits::SlideMenuController>(root)) {
            navigation = std::dynamic_pointer_cast<ui::NavigationController>(container->mainViewController());
        }
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<QVSite::QVNavViewController>(navigation->viewControllers().front());
    }

    // Declared first and given its value here, so the temporary home exists before SetUp stores
    // anything and, as members are destroyed in reverse order, outlasts all the others.
    std::unique_ptr<testsupport::TemporaryHome> home = std::make_unique<testsupport::TemporaryHome>();
    std::unique_ptr<testsupport::WebFixture> fixture;
    std::unique_ptr<testsupport::FakeSitePages> pages;
    std::unique_ptr<QVSite::BaseViewController::DataStoreOverride> store;
    // Declared before the delegate, which is constructed from it, so it is destroyed after the
    // delegate.
    testsupport::TestEnvironment environment;
    std::shared_ptr<AppDelegate> delegate;
};

// Checks the order of start-up from the inside: an observer on the HTTP engine takes a snapshot at
// the first configuration fetch, when the root screen must be in place but the window not yet key,
// no permission asked and messaging not configured. The rest of the case checks the finished state
// and then the replies that arrive later.
TEST_F(AppDelegateTest, StartUpInstallsTheStoredMainScreenBeforeItsFetchesThenShowsRegistersAndChecksTheStore) {
    testsupport::FakeSiteApi site(fixture->platform());
    site.setGeneralApp(200, testsupport::FakeSiteApi::generalAppReply("", "https://demo.quovanta.example/fetched"));
    testsupport::FakeStoreLookup storeLookup(fixture->platform(), "9.9.9");
    ui::Application::shared().setApplicationState(ui::ApplicationState::Inactive);

    // What start-up has done when the configuration service sends its first fetch.
    struct AtFirstFetch {
        // Each value starts as the opposite of what the case expects, so a snapshot that was never
        // taken cannot pass for a good one.
        bool seen = false;
        bool rootInstalled = false;
        bool windowKey = true;
        size_t permissionRequests = 1;
        bool messagingConfigured = true;
    };
    // Shared with the observer, so the record lives for as long as the engine holds the callback.
    auto atFirstFetch = std::make_shared<AtFirstFetch>();
    net::HttpEngine::shared().setStartObserver([atFirstFetch, this](const net::TransferRequest& request) {
        // Only the first general-app request counts; later ones would overwrite the snapshot with
        // a later stage of start-up.
        if (atFirstFetch->seen || request.url.find("/general-app") == std::string::npos) return;
        atFirstFetch->seen = true;
        atFirstFetch->rootInstalled = delegate->window && delegate->window->rootViewController() != nullptr;
        atFirstFetch->windowKey = delegate->window && delegate->window->isKeyWindow();
        atFirstFetch->permissionRequests = environment.notifications.pendingAuthorizations().size();
        atFirstFetch->messagingConfigured = cloud::MessagingClient::isConfigured();
    });

    EXPECT_TRUE(delegate->didFinishLaunchingWithOptions(ui::Application::shared(), foundation::Json()));
    // The observer captures this fixture, so it is removed as soon as launching returns. That also
    // makes the check on seen stricter: the fetch has to start within the launch call, not at some
    // later turn of the queue.
    net::HttpEngine::shared().setStartObserver({});

    ASSERT_TRUE(atFirstFetch->seen);
    EXPECT_TRUE(atFirstFetch->rootInstalled);
    EXPECT_FALSE(atFirstFetch->windowKey);
    EXPECT_EQ(atFirstFetch->permissionRequests, 0u);
    EXPECT_FALSE(atFirstFetch->messagingConfigured);

    auto& application = ui::Application::shared();
    ASSERT_TRUE(delegate->window);
    EXPECT_EQ(delegate->window->frame(), ui::Screen::main().bounds());
    EXPECT_EQ(delegate->window->backgroundColor(), ui::Color::white());
    EXPECT_EQ(delegate->window->tintColor(), ui::Color::fromRGB(0x1DADEA));
    EXPECT_EQ(application.statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_EQ(application.keyWindow(), delegate->window);
    // The main screen was built from what was stored, not from this run's fetches.
    auto screen = rootScreen(delegate->window->rootViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->urlRequest, testsupport::FakeSitePages::siteUrl());
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::NavigationController>(delegate->window->rootViewController()));
    // The address from the reply replaces the stored one only after the screen was built, which is
    // why the screen above still has the old address while the defaults end up with the new one.
    ASSERT_TRUE(waitFor([] {
        return foundation::UserDefaults::standard().string(QVSite::SiteIdentity::siteUrlKey) ==
               std::optional<std::string>("https://demo.quovanta.example/fetched");
    }));

    // Alert, sound and badge; granted, the application registers for remote notifications.
    EXPECT_EQ(environment.notifications.pendingAuthorizations(), std::vector<unsigned>{7u});
    EXPECT_EQ(cloud::MessagingClient::applicationId(), std::string(48, 'a'));
    EXPECT_EQ(cloud::MessagingClient::clientKey(), std::string(47, 'b') + "9");
    EXPECT_EQ(cloud::MessagingClient::server().domain, QVSite::Hosts::messagingHost);
    // Registration follows the answer through the main queue, so the count is waited for rather
    // than read at once.
    ASSERT_TRUE(environment.notifications.answerAuthorization(true));
    ASSERT_TRUE(waitFor([&] { return application.remoteNotificationRegistrations() == 1; }));

    // The store lists a newer version: the update is offered.
    ASSERT_TRUE(waitFor([&] {
        // The latest alert is compared by title.
        auto alerts = ui::Probe(delegate->window).alerts();
        return !alerts.empty() && alerts.back().title == std::optional<std::string>(kits::UpdatePrompt::alertTitle);
    }));
}

// Covers the two ways of asking. Newer systems request authorization and register only when it is
// granted; with major version 9 the delegate asks for user notification settings instead and
// registers even if the user allowed nothing.
TEST_F(AppDelegateTest, PermissionRefusedRegistersNothingAndOlderSystemsRegisterWhateverWasAllowed) {
    giveWindow();
    delegate->registerPush();
    ASSERT_TRUE(environment.notifications.answerAuthorization(false));
    // A registration wrongly posted after the refusal would run in this drain, so the zero below
    // is not just a matter of looking too early.
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(ui::Application::shared().remoteNotificationRegistrations(), 0);

    ui::SystemInfo::setMajorVersion(9);
    delegate->registerPush();
    EXPECT_EQ(ui::Application::shared().userNotificationSettingsRequests(), std::vector<unsigned>{7u});
    // The answer 0 means that none of the requested kinds was allowed, and the registration still
    // follows.
    EXPECT_EQ(environment.notifications.answerUserNotificationSettings(0), 1);
    ASSERT_TRUE(waitFor([] { return ui::Application::shared().remoteNotificationRegistrations() == 1; }));
}

// The marker key is "Walkthrough" followed by the bundle's short version, so 2.0 writes
// "Walkthrough2.0". A marker that exists leads straight to the main screen, while a new version
// has a new key and shows the walkthrough again.
TEST_F(AppDelegateTest, TheWalkthroughShowsOncePerVersionAndEndsInTheMainScreen) {
    auto& defaults = foundation::UserDefaults::standard();
    {
        // The bundle values apply to this block, and the next block makes its own bundle with a
        // different version.
        ScratchBundle bundle({{"QVWalkthrough", foundation::PlistValue(true)},
                              {"CFBundleShortVersionString", ScratchBundle::text("2.0")}});
        giveWindow();
        delegate->enterApp();
        auto walkthrough =
            std::dynamic_pointer_cast<QVSite::WalkthroughViewController>(delegate->window->rootViewController());
        ASSERT_TRUE(walkthrough);
        EXPECT_EQ(walkthrough->delegate(), std::static_pointer_cast<QVSite::WalkthroughDelegate>(delegate));
        // Marked while it shows, so that a restart now opens the main screen.
        EXPECT_TRUE(defaults.boolean("Walkthrough2.0"));
        delegate->skipWalkthrough();
        EXPECT_TRUE(rootScreen(delegate->window->rootViewController()));

        // A second delegate over the same stored defaults plays the part of a restarted app: it
        // finds the marker for 2.0 and goes past the walkthrough.
        auto restarted = std::make_shared<AppDelegate>(environment);
        restarted->window = ui::Window::create();
        restarted->enterApp();
        EXPECT_TRUE(rootScreen(restarted->window->rootViewController()));
        // TearDown clears only the fixture delegate's window, so this extra one has to let go of
        // its screens here.
        restarted->window->setRootViewController(nullptr);
    }
    {
        // Nothing is stored under "Walkthrough2.1", so the same delegate shows the walkthrough
        // although 2.0 was already seen.
        ScratchBundle bundle({{"QVWalkthrough", foundation::PlistValue(true)},
                              {"CFBundleShortVersionString", ScratchBundle::text("2.1")}});
        delegate->enterApp();
        EXPECT_TRUE(
            std::dynamic_pointer_cast<QVSite::WalkthroughViewController>(delegate->window->rootViewController()));
    }
}

TEST_F(AppDelegateTest, WithoutAUsableSwitchOrVersionTheMainScreenOpensAndNoMarkerIsWritten) {
    // In turn: the switch is off, missing, or text instead of a boolean; then the switch is on but
    // the version is missing or is not text. The text "true" in the third row must not count as
    // on.
    const std::vector<ScratchBundle::Changes> bundles = {
        {{"QVWalkthrough", foundation::PlistValue(false)}, {"CFBundleShortVersionString", ScratchBundle::text("3.0")}},
        {{"QVWalkthrough", std::nullopt}, {"CFBundleShortVersionString", ScratchBundle::text("3.0")}},
        {{"QVWalkthrough", ScratchBundle::text("true")}, {"CFBundleShortVersionString", ScratchBundle::text("3.0")}},
        {{"QVWalkthrough", foundation::PlistValue(true)}, {"CFBundleShortVersionString", std::nullopt}},
        {{"QVWalkthrough", foundation::PlistValue(true)}, {"CFBundleShortVersionString", foundation::PlistValue(true)}},
    };
    giveWindow();
    for (size_t i = 0; i < bundles.size(); ++i) {
        SCOPED_TRACE(i);
        ScratchBundle bundle(bundles[i]);
        // Cleared before each row, so the main screen found below was installed by this call and
        // is not left over from the row before.
        delegate->window->setRootViewController(nullptr);
        delegate->enterApp();
        EXPECT_TRUE(rootScreen(delegate->window->rootViewController()));
        EXPECT_FALSE(foundation::UserDefaults::standard().contains("Walkthrough3.0"));
    }
}

TEST_F(AppDelegateTest, OnlyTheFirstThreeNavigationTypesGetTheSideMenuTwoThirdsWide) {
    // "T2" shows that the comparison is case-sensitive, and the empty type shows that an unset
    // value gets no side menu.
    const std::vector<std::pair<std::string, bool>> cases = {{"t1", true},  {"t2", true},  {"t3", true}, {"T2", false},
                                                             {"t4", false}, {"t6", false}, {"", false}};
    // The width is chosen to divide evenly: two thirds of 414 is 276, the menu width expected
    // below.
    ui::Screen::main().setSize({414, 736});
    for (const auto& [navType, sideMenu] : cases) {
        SCOPED_TRACE(navType);
        // A new run of the app on the stored configuration.
        useNavType(navType);
        // Changing the stored type is not enough, since the configuration is taken up when a
        // delegate is made; each row therefore gets a new delegate and a new window.
        delegate = std::make_shared<AppDelegate>(environment);
        giveWindow();
        delegate->enterMainVC();
        auto root = delegate->window->rootViewController();
        auto container = std::dynamic_pointer_cast<kits::SlideMenuController>(root);
        EXPECT_EQ(container != nullptr, sideMenu);
        EXPECT_TRUE(rootScreen(root));
        if (container) {
            EXPECT_DOUBLE_EQ(container->leftViewWidth(), 276);
            EXPECT_TRUE(std::dynamic_pointer_cast<QVSite::QVSliderMenuController>(container->leftMenuViewController()));
        }
    }
}

// The conversion is checked on its own first, including the empty token and bytes below 0x10,
// which need their leading zero. Then a token goes the whole way from permission through
// registration to the request that the push service receives.
TEST_F(AppDelegateTest, TheDeviceTokenGoesToThePushServiceAsLowercaseHex) {
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{}, ""},
        {{0x00, 0x0f, 0x10, 0xab, 0xff}, "000f10abff"},
        {{0xDE, 0xAD, 0xBE, 0xEF}, "deadbeef"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(AppDelegate::deviceTokenText(bytes), text);

    testsupport::FakePushService push(fixture->platform());
    giveWindow();
    delegate->registerPush();
    ASSERT_TRUE(environment.notifications.answerAuthorization(true));
    ASSERT_TRUE(waitFor([] { return ui::Application::shared().remoteNotificationRegistrations() == 1; }));
    std::vector<uint8_t> token(32);
    // Gives 0, 7, 14, 21 and so on, which read 00070e15 in hex. The last value is 31 * 7 = 217, so
    // each one fits in a byte and none wraps.
    for (size_t i = 0; i < token.size(); ++i) token[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(environment.notifications.deliverDeviceToken(token));
    ASSERT_TRUE(waitFor([&] { return !push.accepted().empty(); }));
    // A copy, so that the reference to its JSON body on the next line stays valid whatever happens
    // to the service's own list.
    const auto first = push.accepted().front();
    const auto& body = *first.json;
    const std::string expected = AppDelegate::deviceTokenText(token);
    // Two hex digits for each of the 32 bytes.
    EXPECT_EQ(expected.size(), 64u);
    EXPECT_EQ(expected.substr(0, 8), "00070e15");
    EXPECT_EQ(body["deviceToken"], expected);
    EXPECT_EQ(first.path, "/api/v1/devices/device");
}

// A push that arrives in the active state must do nothing. One that arrives in the background
// presents its link on the root screen if the link is usable, and sends a receipt to the push
// service whether or not anything was opened.
TEST_F(AppDelegateTest, APushWhileActiveIsIgnoredAndWhileInactiveOpensItsLinkAndReportsTheReceipt) {
    testsupport::FakePushService push(fixture->platform());
    giveWindow();
    delegate->enterMainVC();
    environment.notifications.setDelegate(delegate);
    // A token stored by an earlier registration, which receipts carry.
    delegate->services.config->registerPushDevice(std::string(64, 'a'), "");
    // Stored once the app has read the service's answer, which comes after the service counts it.
    ASSERT_TRUE(waitFor([&] {
        return push.accepted().size() == 1 &&
               foundation::UserDefaults::standard().string(QVSite::PushClient::deviceTokenKey).has_value();
    }));
    // The service also records the device registration made above, so receipts are picked out by
    // their path, in order of arrival.
    auto receipts = [&] {
        std::vector<std::string> ids;
        for (const auto& request : push.accepted()) {
            if (request.path == "/api/v1/stats/inc") ids.push_back((*request.json)["pushId"]);
        }
        return ids;
    };
    auto root = delegate->window->rootViewController();
    auto& driver = environment.notifications;

    // No receipt for "m0" may appear either: the comparison of all receipts at the end of the case
    // would show it as an extra entry.
    driver.deliverNotification(
        foundation::Json::parse(R"({"pushUrl":"https://www.quovanta.example/a","msgId":"m0"})").value(),
        ui::ApplicationState::Active);
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(root->presentedViewController(), nullptr);

    struct Case {
        std::string payload;
        int system;
        std::string opens;  // the class of the screen presented, "" for none
        std::string receipt;
    };
    // System 13 opens web links in the in-app browser and system 8 in the app's own screen.
    // Another scheme, text that merely begins with "http", the scheme "httpx" and a number in
    // place of text open nothing, yet their receipts are sent. The second row has no msgId, and
    // its receipt is expected with an empty id.
    const std::vector<Case> cases = {
        {R"({"pushUrl":"https://www.quovanta.example/a","msgId":"m1"})", 13, "InAppBrowserController", "m1"},
        {R"({"pushUrl":"http://www.quovanta.example/b"})", 13, "InAppBrowserController", ""},
        {R"({"pushUrl":"https://www.quovanta.example/c","msgId":"m3"})", 8, "NoneNavViewController", "m3"},
        {R"({"pushUrl":"ftp://files.quovanta.example/x","msgId":"m4"})", 13, "", "m4"},
        {R"({"pushUrl":"http is not a link","msgId":"m5"})", 13, "", "m5"},
        {R"({"pushUrl":"httpx://www.quovanta.example/","msgId":"m6"})", 8, "", "m6"},
        {R"({"pushUrl":7,"msgId":"m7"})", 13, "", "m7"},
    };
    std::vector<std::string> expectedReceipts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // Set before the delivery, because the system version decides which kind of screen the
        // delegate presents.
        ui::SystemInfo::setMajorVersion(c.system);
        driver.deliverNotification(foundation::Json::parse(c.payload).value(), ui::ApplicationState::Background);
        dispatch::MainQueue::shared().drain();
        auto presented = root->presentedViewController();
        EXPECT_EQ(presented ? presented->className() : std::string(), c.opens);
        if (auto browser = std::dynamic_pointer_cast<kits::InAppBrowserController>(presented)) {
            EXPECT_EQ(browser->url().absoluteString(), foundation::Json::parse(c.payload).value()["pushUrl"].string());
        }
        // The next row has to start with nothing presented, or a payload that opens no screen
        // would seem to have opened this one.
        if (presented) root->dismiss(false);
        dispatch::MainQueue::shared().drain();
        expectedReceipts.push_back(c.receipt);
        // Waiting for this row's receipt before the next delivery keeps the order of arrival the
        // same as the order of the rows, which the final comparison relies on.
        ASSERT_TRUE(waitFor([&] { return receipts().size() == expectedReceipts.size(); }));
    }
    EXPECT_EQ(receipts(), expectedReceipts);
}

// The allowed orientations depend on what is presented over the root: portrait alone normally,
// with both landscape directions added under a full-screen player. The delegate recognises a
// player by its FullScreenVideoPlayer type, so the case presents screens with and without that
// type under similar names.
TEST_F(AppDelegateTest, LandscapeOnlyUnderAFullScreenPlayerAndTheStatusBarComesBackAfter) {
    // Reports whatever class name it is given, so a plain screen can carry a player's name.
    class Presented : public ui::ViewController {
    public:
        explicit Presented(std::string name) : name_(std::move(name)) {}
        std::string className() const override { return name_; }

    private:
        std::string name_;
    };
    // The system's players say what they are by their type, whatever their class is called.
    class Player : public Presented, public QVSite::FullScreenVideoPlayer {
    public:
        using Presented::Presented;
    };
    auto& application = ui::Application::shared();
    auto root = recorder("root");
    auto window = showInWindow(root);
    EXPECT_EQ(application.supportedInterfaceOrientations(window), ui::InterfaceOrientationMaskPortrait);
    for (const auto& name :
         {"MPInlineVideoFullscreenViewController", "MPMoviePlayerViewController", "AVFullScreenViewController"}) {
        SCOPED_TRACE(name);
        root->present(std::make_shared<Player>(name), false);
        settle();
        // Stands for the player hiding the status bar. Asking for the orientations while the
        // player is up must leave it hidden.
        application.setStatusBarHidden(true);
        const unsigned mask = application.supportedInterfaceOrientations(window);
        EXPECT_EQ(mask, ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskLandscapeLeft |
                            ui::InterfaceOrientationMaskLandscapeRight);
        EXPECT_FALSE(mask & ui::InterfaceOrientationMaskPortraitUpsideDown);
        EXPECT_TRUE(application.isStatusBarHidden());
        root->dismiss(false);
        settle();
        // The orientations are asked for again before the status bar is checked, as the bar is
        // expected back once the player has gone and the mask has returned to portrait.
        EXPECT_EQ(application.supportedInterfaceOrientations(window), ui::InterfaceOrientationMaskPortrait);
        EXPECT_FALSE(application.isStatusBarHidden());
    }
    // "AVFullScreenViewController" is in the first list as well. There it was a Player and allowed
    // landscape; here the same name on a plain screen keeps portrait.
    for (const auto& name : {"AVPlayerViewController", "AVFullScreenViewController"}) {
        SCOPED_TRACE(std::string("plain screen ") + name);
        root->present(std::make_shared<Presented>(name), false);
        settle();
        EXPECT_EQ(application.supportedInterfaceOrientations(window), ui::InterfaceOrientationMaskPortrait);
        root->dismiss(false);
        settle();
    }
}

// Two application events that the delegate handles: becoming active sets the badge from 5 to 0,
// and an opened URL is passed on to the share kit, which finishes the authorization it has
// pending.
TEST_F(AppDelegateTest, BecomingActiveClearsTheBadgeAndReturnUrlsGoToTheShareKit) {
    auto& application = ui::Application::shared();
    application.setApplicationIconBadgeNumber(5);
    application.setApplicationState(ui::ApplicationState::Background);
    EXPECT_EQ(application.applicationIconBadgeNumber(), 5);
    application.setApplicationState(ui::ApplicationState::Active);
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);

    auto& kit = environment.shareKit;
    kit.registerWechat("wx3d9e0a7c51b6f248");
    // Makes the app that handles the authorization count as installed, before the kit is asked to
    // start one.
    application.addOpenableScheme("weixin");
    std::optional<std::string> code;
    kit.wechatAuthorize(
        "snsapi_userinfo", [&](std::optional<foundation::Json> message) { code = (*message)["code"].string(); },
        [](foundation::Json, kits::ShareKit::Error) {});
    auto pending = kit.pendingAuthorization();
    ASSERT_TRUE(pending);
    // The state in the URL has to match the pending request. A mismatch is refused without using
    // the request up, since the URL with the right state is still accepted on the next line.
    EXPECT_FALSE(application.handleOpenURL("wx3d9e0a7c51b6f248://oauth?code=c1&state=not-the-one"));
    EXPECT_TRUE(application.handleOpenURL("wx3d9e0a7c51b6f248://oauth?code=c1&state=" + pending->state));
    // The code is read only after the queue has been drained, so a callback posted to the main
    // queue has run by then.
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(code, std::optional<std::string>("c1"));
}

// Launches with an advertisement and a notice both due, waits until the first screen has put its
// notice into the same window, and then taps the skip button through the window. The tap succeeds
// only if the notice has not ended up above the advertisement.
TEST_F(AppDelegateTest, TheLaunchAdvertisementStaysAboveWhatTheFirstScreenShowsOverItself) {
    using testsupport::FakeAppConfigApi;
    testsupport::FakeAppConfigApi appConfig(fixture->platform());
    auto& defaults = foundation::UserDefaults::standard();
    // Times are in milliseconds, so 3600e3 is one hour and both records run from an hour ago until
    // an hour from now.
    const double now = FakeAppConfigApi::nowMs();
    // An earlier run stored an advertisement and a notice that are both due now.
    defaults.set(QVSite::RemoteSettings::remoteAdKey,
                 foundation::Json(FakeAppConfigApi::adRecord(now - 3600e3, now + 3600e3, FakeAppConfigApi::adImageUrl(),
                                                             FakeAppConfigApi::adLink())));
    defaults.set(QVSite::RemoteSettings::remoteNoticeKey,
                 foundation::Json(FakeAppConfigApi::noticeRecord(now - 3600e3, now + 3600e3,
                                                                 FakeAppConfigApi::noticeImageUrl(),
                                                                 FakeAppConfigApi::noticeLink(), 2)));
    // SetUp turned this off; it must be on before launching, or the first screen would not ask for
    // the notice.
    QVSite::noticeNotYetRequested = true;

    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(ui::Application::shared(), foundation::Json()));
    auto screen = rootScreen(delegate->window->rootViewController());
    ASSERT_TRUE(screen);
    // The first screen has put up its notice, while the advertisement still runs.
    ASSERT_TRUE(waitFor([&] {
        auto noticeView = screen->adNoticeVC->viewIfLoaded();
        return noticeView && noticeView->window<ui::View>() == delegate->window;
    }));
    auto ad = kits::LaunchAd::currentView();
    ASSERT_TRUE(ad);
    // If the advertisement had already run out, the tap below would prove nothing about which view
    // is on top.
    ASSERT_FALSE(ad->isFinished());
    ASSERT_TRUE(ad->skipButton());

    // The advertisement covers the screen: its skip button takes the tap and ends it, and
    // the notice underneath is still there afterwards.
    EXPECT_TRUE(ui::Probe(delegate->window).tap(ad->skipButton()))
        << "the skip button is covered by " << delegate->window->subviews().back()->className();
    EXPECT_TRUE(ad->isFinished());
    EXPECT_EQ(screen->presentedViewController(), screen->adNoticeVC);
}

}  // namespace
