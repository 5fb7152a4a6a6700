/*
 * Drives notification registration from both sides: the application makes a request, then a test
 * driver plays the system and answers it. Permission answers reach their callback inside the
 * driver's call and off the main thread. Tokens, failures, settings and payloads go to a delegate
 * through the main queue, so the tests drain that queue before they look at what the recorder
 * heard. The application object is shared by the whole process, and the fixture resets it around
 * each test so that a registration made in one cannot answer for another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/MainQueue.h"
#include "kits/NotificationRegistration.h"
#include "kits/SystemNotificationRegistration.h"
#include "support/NotificationRegistrationDriver.h"
#include "ui/controllers/Application.h"

using kits::NotificationRegistration;

namespace {

// Keeps what the delegate hears in arrival order, one list per kind of call, so that tests can
// check counts and order as well as values.
struct Recorder : NotificationRegistration::Delegate {
    std::vector<unsigned> settings;
    std::vector<std::vector<uint8_t>> tokens;
    std::vector<std::string> failures;
    std::vector<std::pair<std::string, ui::ApplicationState>> payloads;  // dumped payload, state at arrival

    void didRegisterUserNotificationSettings(unsigned types) override { settings.push_back(types); }
    void didRegisterForRemoteNotifications(const std::vector<uint8_t>& token) override { tokens.push_back(token); }
    void didFailToRegisterForRemoteNotifications(const std::string& description) override {
        failures.push_back(description);
    }
    void didReceiveRemoteNotification(const foundation::Json& payload) override {
        // The state is read while the callback runs, not when the payload was handed over. A
        // payload is therefore paired with the state the delegate would see.
        payloads.emplace_back(payload.dump(), ui::Application::shared().applicationState());
    }
};

struct NotificationRegistrationTest : testing::Test {
    void SetUp() override {
        // The reset comes first so that registrations left by an earlier test are gone before this
        // test's driver has a delegate to report to.
        ui::Application::shared().reset();
        driver->setDelegate(recorder);
    }
    void TearDown() override { ui::Application::shared().reset(); }
    // The condition is never true and the limit is zero seconds, so the tests use this to run what
    // is already queued without waiting for more.
    static void drain() {
        dispatch::MainQueue::shared().runUntilSeconds([] { return false; }, 0);
    }

    // The fixture holds the recorder for the whole test because registering as delegate does not
    // keep an object listening once its owner lets go.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Held by pointer so that a test can destroy the driver halfway through while a delivery is
    // still queued.
    std::unique_ptr<testsupport::NotificationRegistrationDriver> driver =
        std::make_unique<testsupport::NotificationRegistrationDriver>();
};

constexpr unsigned kAlertSoundBadge =
    ui::UserNotificationTypeAlert | ui::UserNotificationTypeSound | ui::UserNotificationTypeBadge;

}  // namespace

TEST_F(NotificationRegistrationTest, ThePermissionAnswerComesOnceOffTheMainThread) {
    struct Case {
        const char* name;
        bool granted;
        std::optional<std::string> error;
        // What the callback must be told. It differs from the granted field when there is an
        // error: the last row passes granted as true with an error, and the callback gets false.
        bool answer;
        // What authorizationGranted() must hold afterwards. Empty means no decision was recorded,
        // which is how a failed request differs from a refusal.
        std::optional<bool> recorded;
    };
    const Case cases[] = {
        {"granted", true, std::nullopt, true, true},
        {"refused", false, std::nullopt, false, false},
        {"asking failed", true, "the service is unavailable", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This local driver hides the fixture's, so each case starts with nothing pending and no
        // recorded answer.
        testsupport::NotificationRegistrationDriver driver;
        std::atomic<int> calls{0};
        // Starts at the value the test does not want, as does the answer below, so a callback that
        // never stored anything could not pass the checks.
        std::atomic<bool> onMain{true};
        bool answer = !c.answer;
        std::optional<std::string> error;
        driver.requestAuthorization(kAlertSoundBadge, [&](bool granted, const std::optional<std::string>& e) {
            ++calls;
            onMain = dispatch::MainQueue::shared().isMainThread();
            answer = granted;
            error = e;
        });
        EXPECT_EQ(driver.pendingAuthorizations(), std::vector<unsigned>{kAlertSoundBadge});
        EXPECT_EQ(calls.load(), 0);  // nothing until the person answers
        ASSERT_TRUE(driver.answerAuthorization(c.granted, c.error));
        // No drain is needed here: the callback has finished by the time answerAuthorization
        // returns, although it ran on another thread. The counter and the thread flag are atomic
        // for that reason.
        EXPECT_EQ(calls.load(), 1);
        EXPECT_FALSE(onMain.load());
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(driver.authorizationGranted(), c.recorded);
        EXPECT_TRUE(driver.pendingAuthorizations().empty());
        // The request was used up by the first answer, so a second one finds nothing pending,
        // returns false and leaves the call count at 1.
        EXPECT_FALSE(driver.answerAuthorization(true));
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST_F(NotificationRegistrationTest, ADeviceTokenOrFailureAnswersOnlyARegistrationTheApplicationMade) {
    const std::vector<uint8_t> token = {0x00, 0x0f, 0xa0, 0xff};
    // Nothing has registered yet, so both calls return false. The drain that follows shows they
    // queued nothing for the delegate either.
    EXPECT_FALSE(driver->deliverDeviceToken(token));
    EXPECT_FALSE(driver->failRemoteRegistration("no service"));
    drain();
    EXPECT_TRUE(recorder->tokens.empty());
    EXPECT_TRUE(recorder->failures.empty());

    ui::Application::shared().registerForRemoteNotifications();
    ASSERT_TRUE(driver->deliverDeviceToken(token));
    // Still accepted after the token was delivered: one registration is not used up by its first
    // answer, unlike a permission request.
    ASSERT_TRUE(driver->failRemoteRegistration("no service"));
    EXPECT_TRUE(recorder->tokens.empty());  // the delegate hears it on the main queue, not inside the call
    drain();
    EXPECT_EQ(recorder->tokens, std::vector<std::vector<uint8_t>>{token});
    EXPECT_EQ(recorder->failures, std::vector<std::string>{"no service"});
}

TEST_F(NotificationRegistrationTest, SettingsRegistrationsAreAnsweredOnceWithWhatThePersonAllowed) {
    auto& application = ui::Application::shared();
    application.registerUserNotificationSettings(kAlertSoundBadge);
    // The result is the number of registrations this call answered: 1 here, then 0 because the
    // only one has already been answered.
    EXPECT_EQ(driver->answerUserNotificationSettings(ui::UserNotificationTypeBadge), 1);
    EXPECT_EQ(driver->answerUserNotificationSettings(kAlertSoundBadge), 0);
    application.registerUserNotificationSettings(ui::UserNotificationTypeAlert);
    // The person allows all three types but only alerts were requested, so the delegate hears the
    // overlap, which is the alert type alone.
    EXPECT_EQ(driver->answerUserNotificationSettings(kAlertSoundBadge), 1);
    drain();
    EXPECT_EQ(recorder->settings,
              (std::vector<unsigned>{ui::UserNotificationTypeBadge, ui::UserNotificationTypeAlert}));
}

TEST_F(NotificationRegistrationTest, APayloadArrivesWithTheApplicationInTheStateGiven) {
    auto payload = foundation::Json::parse(R"({"pushUrl":"https://site.example/a","msgId":"m-1"})");
    ASSERT_TRUE(payload);
    for (auto state :
         {ui::ApplicationState::Background, ui::ApplicationState::Inactive, ui::ApplicationState::Active}) {
        driver->deliverNotification(*payload, state);
        // Draining inside the loop delivers each payload before the next one changes the
        // application's state. With one drain at the end, the recorder would read whatever state
        // was set last.
        drain();
    }
    ASSERT_EQ(recorder->payloads.size(), 3u);
    EXPECT_EQ(recorder->payloads[0].first, payload->dump());
    EXPECT_EQ(recorder->payloads[0].second, ui::ApplicationState::Background);
    EXPECT_EQ(recorder->payloads[1].second, ui::ApplicationState::Inactive);
    EXPECT_EQ(recorder->payloads[2].second, ui::ApplicationState::Active);
}

TEST_F(NotificationRegistrationTest, ADelegateThatIsGoneHearsNothing) {
    struct Counting : NotificationRegistration::Delegate {
        explicit Counting(int& heard) : heard(heard) {}
        void didRegisterForRemoteNotifications(const std::vector<uint8_t>&) override { ++heard; }
        int& heard;
    };
    int heard = 0;
    auto counting = std::make_shared<Counting>(heard);
    driver->setDelegate(counting);
    ui::Application::shared().registerForRemoteNotifications();
    ASSERT_TRUE(driver->deliverDeviceToken({1, 2}));
    drain();
    EXPECT_EQ(heard, 1);
    // Returns true because the application is still registered. Whether a delegate is there to
    // listen is only settled when the queued delivery runs.
    ASSERT_TRUE(driver->deliverDeviceToken({3, 4}));
    counting.reset();  // gone before the delivery runs
    drain();
    EXPECT_EQ(heard, 1);
}

TEST_F(NotificationRegistrationTest, ADeliveryQueuedWhenTheServiceGoesStillReachesTheDelegate) {
    ui::Application::shared().registerForRemoteNotifications();
    ASSERT_TRUE(driver->deliverDeviceToken({5, 6}));
    // Destroys the driver between queuing and delivery. The queued work must therefore not depend
    // on the driver still existing, while the recorder lives on in the fixture.
    driver.reset();
    drain();
    EXPECT_EQ(recorder->tokens, (std::vector<std::vector<uint8_t>>{{5, 6}}));
}

// The running system has no permission prompt: a request waits and no answer is recorded.
TEST(SystemNotificationRegistrationTest, APermissionRequestStaysUnanswered) {
    kits::SystemNotificationRegistration registration;
    bool answered = false;
    registration.requestAuthorization(ui::UserNotificationTypeAlert,
                                      [&](bool, const std::optional<std::string>&) { answered = true; });
    // Gives any queued answer the chance to run, so that the flag staying false means more than
    // that the answer was late.
    dispatch::MainQueue::shared().runUntilSeconds([] { return false; }, 0);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(registration.authorizationGranted());
}
