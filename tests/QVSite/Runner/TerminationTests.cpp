#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "QVSite/App/Hosts.h"
#include "QVSite/Networking/UpdateStreamStatusRequest.h"
#include "QVSite/Runner/Termination.h"
#include "dispatch/MainQueue.h"
#include "foundation/FileWriter.h"
#include "foundation/NotificationCenter.h"
#include "net/HttpEngine.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/Application.h"

namespace {

using QVSite::Runner::Termination;

bool noTransferInFlight() {
    const auto stats = net::HttpEngine::shared().stats();
    return stats.transfers == stats.transfersEnded;
}

// A broadcast's last word: what will-terminate starts is a status report to the platform.
struct TerminationTest : testsupport::UiTest {
    void SetUp() override {
        UiTest::SetUp();
        foundation::NotificationCenter::defaultCenter().addObserver(
            ui::Application::willTerminateNotification, [this](const foundation::Notification&) {
                ++terminations;
                QVSite::UpdateStreamStatusRequest::create("s1", "live-7", 2, nullptr, nullptr)->send();
            });
    }
    std::size_t reports() const {
        std::size_t count = 0;
        for (const auto& request : platform.requests()) count += request.path == "/live/store/stream/ack";
        return count;
    }

    testsupport::FakePlatform platform;
    testsupport::TestEnvironment environment;
    int terminations = 0;
};

TEST_F(TerminationTest, WaitsForTheReportWillTerminateStarted) {
    platform.reply(QVSite::Hosts::apiHost, "POST", "/live/store/stream/ack", 200, "{}");
    // Generous: the bound is for a platform that does not answer, not for a slow machine.
    EXPECT_TRUE(Termination::run(environment, 60));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(noTransferInFlight());
    EXPECT_EQ(reports(), 1u);
}

TEST_F(TerminationTest, GivesUpOnAPlatformThatDoesNotAnswer) {
    platform.stall(QVSite::Hosts::apiHost, "POST", "/live/store/stream/ack");
    EXPECT_FALSE(Termination::run(environment, 0.5));
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(noTransferInFlight());
    // Nothing is left in flight for the next test.
    platform.releaseStalls();
    EXPECT_TRUE(dispatch::MainQueue::shared().runUntilSeconds(noTransferInFlight, 60));
}

TEST_F(TerminationTest, WhatTheStoresHandedTheWriterIsOnDiskWhenItReturns) {
    platform.reply(QVSite::Hosts::apiHost, "POST", "/live/store/stream/ack", 200, "{}");
    testsupport::TemporaryHome home;
    // A write still under way as the end comes: it holds the writer until it is let go, or
    // for a second at most, which an end that does not wait for it never sees through.
    std::mutex mutex;
    std::condition_variable changed;
    bool letGo = false;
    bool written = false;
    foundation::NotificationCenter::defaultCenter().addObserver(
        ui::Application::willTerminateNotification, [&](const foundation::Notification&) {
            foundation::FileWriter::shared().write(home.path() / "last-setting", [&] {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(1), [&] { return letGo; });
                written = true;
                return std::string("value");
            });
        });
    EXPECT_TRUE(Termination::run(environment, 60));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(written);
        letGo = true;
    }
    changed.notify_all();
    foundation::FileWriter::shared().flush();
}

}  // namespace
