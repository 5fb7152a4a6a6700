/*
 * Compares the installed version with the one a store lookup reports and checks what the user gets
 * to see. A scratch bundle supplies the installed version and a fake store on a loopback platform
 * supplies the other, so tests control both sides. They call check, which waits for the outcome,
 * and then look for an alert on the root controller. The prompt is shared by the process, so the
 * fixture sets its lookup URL again before and after each test.
 */
#include <gtest/gtest.h>

#include <optional>

#include "dispatch/MainQueue.h"
#include "kits/UpdatePrompt.h"
#include "support/FakeStoreLookup.h"
#include "support/IoWait.h"
#include "support/LoopbackPlatform.h"
#include "support/ScratchBundle.h"
#include "support/UiTest.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"

using kits::UpdatePrompt;
using testsupport::FakeStoreLookup;
using testsupport::ScratchBundle;

TEST(UpdatePromptVersions, CompareNumericallyByDottedPart) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    // Parts count as numbers, so 1.9 is below 1.10, 010 equals 10, and a missing part counts as
    // zero. An empty part, a trailing dot, a letter or a sign gives no order at all instead of a
    // guess.
    const Case cases[] = {
        {"1.0.0", "1.0.0", 0}, {"1.2", "1.2.0", 0},  {"1.9", "1.10", -1}, {"2.0", "1.99.99", 1},
        {"1.0.1", "1.0", 1},   {"010.1", "10.1", 0}, {"1..2", "1.2", {}}, {"1.2b", "1.2", {}},
        {"", "1.0", {}},       {"1.0", "-1.0", {}},  {"1.0.", "1.0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(UpdatePrompt::compareVersions(c.a, c.b), c.order);
    }
}

class UpdatePromptTest : public testsupport::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        UpdatePrompt::shared().setLookupUrl("");
        // The root must be in a visible window, because the alert is presented on it.
        window = showInWindow(root);
    }
    void TearDown() override {
        UpdatePrompt::shared().setLookupUrl("");
        UiTest::TearDown();
    }
    // The callback writes to a local, so the method stays until it has been called. An outcome
    // still unset comes back empty and equals none of the expected values, so the comparison
    // fails.
    std::optional<UpdatePrompt::Outcome> check() {
        std::optional<UpdatePrompt::Outcome> outcome;
        UpdatePrompt::shared().checkVersion([&](UpdatePrompt::Outcome o) { outcome = o; });
        testsupport::waitFor([&] { return outcome.has_value(); });
        return outcome;
    }

    ScratchBundle bundle{{{"CFBundleShortVersionString", ScratchBundle::text("1.4.2")},
                          {UpdatePrompt::lookupUrlKey, ScratchBundle::text(FakeStoreLookup::lookupUrl())}},
                         ScratchBundle::Base::empty};
    testsupport::LoopbackPlatform platform{{FakeStoreLookup::host}};
    // Declared after the platform it uses, so it is built later and destroyed first.
    FakeStoreLookup store{platform, "1.4.2"};
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(UpdatePromptTest, NewerStoreVersionIsOfferedAndTheUpdateOpensTheStore) {
    // Newer than the installed 1.4.2 because 10 is greater than 4; compared as text it would look
    // older.
    store.setVersion("1.10");
    EXPECT_EQ(check(), UpdatePrompt::Outcome::UpdateOffered);
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), UpdatePrompt::alertTitle);
    EXPECT_NE(alert->message().value_or("").find("1.10"), std::string::npos);
    ASSERT_EQ(platform.requestCount(), 1u);
    EXPECT_EQ(platform.requests()[0].host, FakeStoreLookup::host);

    ASSERT_TRUE(alert->tapAction(UpdatePrompt::updateTitle));
    settle();
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{FakeStoreLookup::storeUrl()});
}

TEST_F(UpdatePromptTest, SameOrOlderStoreVersionOrAFailureShowsNothing) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        UpdatePrompt::Outcome outcome;
    };
    const Case cases[] = {
        {"same", 200, R"({"version":"1.4.2.0"})", UpdatePrompt::Outcome::UpToDate},
        {"older", 200, R"({"version":"1.3.9"})", UpdatePrompt::Outcome::UpToDate},
        {"server error", 500, R"({"version":"9.0"})", UpdatePrompt::Outcome::Failed},
        {"not JSON", 200, "<html></html>", UpdatePrompt::Outcome::Failed},
        {"no version", 200, R"({"results":[]})", UpdatePrompt::Outcome::Failed},
        {"version not numeric", 200, R"({"version":"2.0-beta"})", UpdatePrompt::Outcome::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.setReply(c.status, c.body);
        EXPECT_EQ(check(), c.outcome);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

TEST_F(UpdatePromptTest, UnreachableOrMissingLookupFailsSilently) {
    platform.drop(FakeStoreLookup::host, "GET", FakeStoreLookup::path);
    EXPECT_EQ(check(), UpdatePrompt::Outcome::Failed);
    {
        // Takes the lookup address out of the bundle for this block only.
        ScratchBundle noLookup{{{UpdatePrompt::lookupUrlKey, std::nullopt}}};
        EXPECT_EQ(check(), UpdatePrompt::Outcome::Failed);
    }
    UpdatePrompt::shared().setLookupUrl("ftp://store.quovanta.example/app/lookup");
    EXPECT_EQ(check(), UpdatePrompt::Outcome::Failed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Only the dropped request is counted: without an address, or with an ftp one, the check fails
    // before anything is sent.
    EXPECT_EQ(platform.requestCount(), 1u);
}
