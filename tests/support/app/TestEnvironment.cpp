#include "support/app/TestEnvironment.h"

#include "QVSite/App/AppServicesFactory.h"
#include "QVSite/Services/ConfigService.h"
#include "dispatch/MainQueue.h"

namespace testsupport {

namespace {

// The process's environment with the services a test drives put in.
QVSite::Environment withDrivers(kits::NotificationRegistration& notifications, kits::UsageStatistics& statistics,
                                kits::ShareKit& shareKit, kits::PhotoAlbum& photoAlbum) {
    const auto& process = QVSite::Environment::processDefault();
    return QVSite::Environment{
        .mainQueue = process.mainQueue,
        .steadyClock = process.steadyClock,
        .wallClock = process.wallClock,
        .network = process.network,
        .http = process.http,
        .defaults = process.defaults,
        .keychain = process.keychain,
        .cookies = process.cookies,
        .bundle = process.bundle,
        .sandbox = process.sandbox,
        .messagingClient = process.messagingClient,
        .storageClient = process.storageClient,
        .application = process.application,
        .screen = process.screen,
        .keyboard = process.keyboard,
        .images = process.images,
        .shareKit = shareKit,
        .photoAlbum = photoAlbum,
        .photoLibrary = process.photoLibrary,
        .updatePrompt = process.updatePrompt,
        .notifications = notifications,
        .usageStatistics = statistics,
    };
}

}  // namespace

TestEnvironment::TestEnvironment()
    : environment_(withDrivers(notifications, usageStatistics, shareKit, photoAlbum)),
      services_(QVSite::makeAppServices(environment_)) {}

TestEnvironment::~TestEnvironment() {
    // A platform reply still on its way reaches the services and, through them, the drivers:
    // it is handled now, while they exist, not in the next case.
    services_.config->client().waitForHandledReplies();
    dispatch::MainQueue::shared().drain();
}

}  // namespace testsupport
