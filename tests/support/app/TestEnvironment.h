#pragma once

#include "QVSite/App/Environment.h"
#include "support/NotificationRegistrationDriver.h"
#include "support/PhotoAlbumDriver.h"
#include "support/ShareKitDriver.h"
#include "support/UsageStatisticsDriver.h"

namespace testsupport {

// The app's environment for one test case: the platform's objects (which the platform's
// own tests and the fixtures set up), and the kits' system services played by drivers
// that start fresh with every case, so nothing carries over from one case to the next.
class TestEnvironment {
public:
    TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    operator const QVSite::Environment&() const { return environment_; }
    const QVSite::Environment& environment() const { return environment_; }

    NotificationRegistrationDriver notifications;
    UsageStatisticsDriver usageStatistics;
    ShareKitDriver shareKit;
    PhotoAlbumDriver photoAlbum;

private:
    QVSite::Environment environment_;
};

}  // namespace testsupport
