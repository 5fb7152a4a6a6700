#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "support/IoWait.h"
#include "support/ScopedStartObserver.h"
#include "support/TemporaryHome.h"
#include "support/app/FakeAppConfigApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/Screen.h"

namespace remote_test {

using nlohmann::json;
using QVSite::ConfigService;
using testsupport::FakeAppConfigApi;
using Setting = FakeAppConfigApi::Setting;

inline foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// A fresh sandbox, the fake platform with the remote settings, and a bundle of
// the test's own whose Info.plist holds the site id the test chooses.
class RemoteConfigTest : public testing::Test {
protected:
    void SetUp() override {
        ui::Application::shared().reset();
        ui::Screen::main().reset();
        dispatch::MainQueue::shared().setClock(clock);
        bundle = home.path() / "bundle";
        std::filesystem::create_directories(bundle);
        writeInfoPlist("<key>QVSiteId</key><string>10001</string>");
    }
    void TearDown() override { ui::Application::shared().reset(); }

    // The test's own configuration service; a new one knows nothing of the ones before.
    QVSite::ConfigService& service() { return *service_; }
    void renewService() { service_ = std::make_shared<QVSite::ConfigService>(environment); }

    // Replaces the bundle's Info.plist with one holding `entries` (XML dictionary members).
    void writeInfoPlist(const std::string& entries) {
        std::ofstream(bundle / "Info.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?>)"
            << R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)"
            << "<plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key><string>1.0</string>" << entries
            << "</dict></plist>";
        // Setting the path again drops the Info.plist read before.
        foundation::Bundle::setMainPath(bundle);
    }

    bool runUntil(const std::function<bool()>& predicate) { return testsupport::waitFor(predicate); }

    // Puts the main bundle of before the test back, however the test ends.
    struct MainBundleRestore {
        std::filesystem::path previous = foundation::Bundle::main().path();
        ~MainBundleRestore() { foundation::Bundle::setMainPath(previous); }
    };

    MainBundleRestore bundleRestore;
    testsupport::ScopedStartObserver started;
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
    testsupport::FakeAppConfigApi api{platform};
    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    std::filesystem::path bundle;
    testsupport::TestEnvironment environment;

private:
    std::shared_ptr<QVSite::ConfigService> service_ = environment.services().config;
};

}  // namespace remote_test
