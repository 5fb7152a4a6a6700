#pragma once

#include <memory>

#include "QVSite/App/Environment.h"
#include "QVSite/Services/AppServices.h"
#include "support/NotificationRegistrationDriver.h"
#include "support/PhotoAlbumDriver.h"
#include "support/ShareKitDriver.h"
#include "support/UsageStatisticsDriver.h"

namespace testsupport {

// The app's environment for one test case: the platform's objects (which the platform's
// own tests and the fixtures set up), the kits' system services played by drivers, and the
// app's configuration and page plug-in services made on them, all fresh with every case, so
// nothing carries over from one case to the next.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    operator const QVSite::Environment&() const { return environment_; }
    const QVSite::Environment& environment() const { return environment_; }

    // The case's own services, made as the application delegate makes the app's.
    const QVSite::AppServices& services() const { return services_; }
    QVSite::ConfigService& config() const { return *services_.config; }

    // Hands the environment and the services to a screen, as the screen that makes one does,
    // and answers it.
    template <class Screen>
    std::shared_ptr<Screen> handTo(std::shared_ptr<Screen> screen) const {
        screen->setEnvironment(environment_);
        screen->setServices(services_);
        return screen;
    }

    NotificationRegistrationDriver notifications;
    UsageStatisticsDriver usageStatistics;
    ShareKitDriver shareKit;
    PhotoAlbumDriver photoAlbum;

private:
    QVSite::Environment environment_;
    QVSite::AppServices services_;
};

}  // namespace testsupport
