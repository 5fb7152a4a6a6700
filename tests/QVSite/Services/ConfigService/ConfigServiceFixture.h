#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "support/IoWait.h"
#include "support/ScopedStartObserver.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"

namespace configtests {

// The demo bundle copied into a temporary folder with "config.qv" and Info.plist
// changed as a test needs, made the main bundle while it lives.
class ScopedBundle {
public:
    // configText nullopt removes "config.qv"; infoPlist nullopt keeps the demo's.
    explicit ScopedBundle(std::optional<std::string> configText, std::optional<std::string> infoPlist = std::nullopt)
        : previous_(foundation::Bundle::main().path()) {
        path_ = std::filesystem::temp_directory_path() /
                ("qv-bundle-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
        for (const auto& entry : std::filesystem::directory_iterator(QV_RESOURCES_DIR))
            std::filesystem::copy(entry.path(), path_ / entry.path().filename());
        std::filesystem::remove(path_ / "config.qv");
        if (configText) write("config.qv", *configText);
        if (infoPlist) write("Info.plist", *infoPlist);
        foundation::Bundle::setMainPath(path_);
    }
    ~ScopedBundle() {
        foundation::Bundle::setMainPath(previous_);
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScopedBundle(const ScopedBundle&) = delete;
    ScopedBundle& operator=(const ScopedBundle&) = delete;

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    void write(const std::string& name, const std::string& text) {
        FILE* file = std::fopen((path_ / name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// The demo bundle's "config.qv".
inline std::string configWithDefault() {
    std::string text;
    if (FILE* file = std::fopen((std::filesystem::path(QV_RESOURCES_DIR) / "config.qv").c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// A fresh home, the fake platform and a configuration service of the test's own (on the
// production API host) for every test, with the calls it starts recorded.
class ConfigServiceTest : public testing::Test {
protected:
    QVSite::ConfigService& service() { return *service_; }
    // A new run: a service that knows nothing of the one before but what was stored.
    void renewService() { service_ = std::make_shared<QVSite::ConfigService>(environment); }
    foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

    bool waitFor(const std::function<bool()>& predicate) { return testsupport::waitFor(predicate); }
    // Waits until the platform has received count requests.
    bool waitForRequests(size_t count) {
        return waitFor([&] { return platform.requestCount() >= count; });
    }

    testsupport::ScopedStartObserver started;
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
    testsupport::TestEnvironment environment;

private:
    std::shared_ptr<QVSite::ConfigService> service_ = environment.services().config;
};

}  // namespace configtests
