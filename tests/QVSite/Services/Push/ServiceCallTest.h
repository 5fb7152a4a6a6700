#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "dispatch/WallClock.h"
#include "foundation/Console.h"
#include "support/IoWait.h"
#include "support/ScopedStartObserver.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"
#include "support/app/TestEnvironment.h"

namespace service_test {

// A fresh sandbox and fake platform for the configuration service's calls to the push
// service, the passport and the statistics host, with a service of the test's own on the
// production API host, the calls started recorded, and the wall clock a test sets put back
// afterwards.
class ServiceCallTest : public testing::Test {
protected:
    // Tests set their own time; the scope puts the clock before them back.
    void setNow(dispatch::WallClock::Source source) { wallClock.emplace(std::move(source)); }

    QVSite::ConfigService& service() { return environment.config(); }

    static bool waitFor(const std::function<bool()>& predicate) { return testsupport::waitFor(predicate); }

    // Lets requests handed to the service's client before now reach the server: one more
    // round trip to host on the same client.
    void settle(const char* host) {
        std::atomic<bool> done{false};
        net::SimpleRequest probe;
        probe.url = std::string("https://") + host + "/settle";
        service().client().get(probe, [&](const net::SimpleReply&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
    }

    // Reply handlers announce themselves on the console; tests wait for them before they end,
    // so that none runs into the next test.
    bool waitLines(const std::function<bool(const std::string&)>& match, size_t count) {
        return waitFor([&] {
            size_t seen = 0;
            for (const auto& line : console.lines()) seen += match(line);
            return seen >= count;
        });
    }
    bool waitLines(const std::string& text, size_t count) { return waitLines(containing(text), count); }
    static std::function<bool(const std::string&)> exactly(std::string text) {
        return [text](const std::string& line) { return line == text; };
    }
    static std::function<bool(const std::string&)> containing(std::string text) {
        return [text](const std::string& line) { return line.find(text) != std::string::npos; };
    }

    // Runs body with the production and then the test API host in force, handing it the host
    // that must go with each (production or test) and the row's number from 1; the host of
    // before is in force again afterwards.
    void forEachApiHost(const char* production, const char* test,
                        const std::function<void(const std::string& expectedHost, size_t row)>& body) {
        const std::pair<const char*, const char*> rows[] = {{QVSite::Hosts::apiHost, production},
                                                            {QVSite::Hosts::testApiHost, test}};
        auto& connection = service().apiConnection();
        const std::string before = connection.host();
        size_t row = 0;
        for (const auto& [apiHost, expected] : rows) {
            SCOPED_TRACE(apiHost);
            connection.setHost(apiHost);
            body(expected, ++row);
        }
        connection.setHost(before);
    }

    std::optional<dispatch::ScopedWallClock> wallClock;
    testsupport::ScopedStartObserver started;
    foundation::Console::Capture console;
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
    testsupport::TestEnvironment environment;
};

}  // namespace service_test
