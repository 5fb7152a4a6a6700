/*
 * Assembles the environment the running app uses from the platform's shared objects and a few
 * system services made here. It is built on the first call and kept in a function-local static, so
 * later calls answer the same object. The clocks and client factories are stored as functions,
 * which lets another environment supply its own.
 */
#include "QVSite/App/Environment.h"

#include "cloud/MessagingClient.h"
#include "cloud/ObjectStorageClient.h"
#include "dispatch/MainQueue.h"
#include "dispatch/WallClock.h"
#include "foundation/Bundle.h"
#include "foundation/CookieStorage.h"
#include "foundation/Keychain.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "kits/ImageCache.h"
#include "kits/PhotoLibrary.h"
#include "kits/SystemNotificationRegistration.h"
#include "kits/SystemPhotoAlbum.h"
#include "kits/SystemShareKit.h"
#include "kits/UpdatePrompt.h"
#include "kits/UsageStatisticsClient.h"
#include "net/HttpEngine.h"
#include "net/NetworkSettings.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/Screen.h"
#include "ui/controls/Keyboard.h"

namespace QVSite {

const Environment& Environment::processDefault() {
    // Never destroyed: the platform's threads may still reach these objects at exit.
    static const Environment* environment = [] {
        // Static because the environment keeps only a reference to it, which must stay valid after
        // this lambda returns.
        static const foundation::Sandbox sandbox;
        auto& queue = dispatch::MainQueue::shared();
        auto& application = ui::Application::shared();
        // Designated initializers must follow the order in which the header declares the fields,
        // so moving a field there means moving it here too. The reference members have no default
        // and must each be given.
        return new Environment{
            .mainQueue = queue,
            .steadyClock = [&queue] { return queue.now(); },
            .wallClock = [] { return dispatch::WallClock::now(); },
            .network = net::NetworkSettings::shared(),
            .http = net::HttpEngine::shared(),
            .defaults = foundation::UserDefaults::standard(),
            .keychain = foundation::Keychain::shared(),
            .cookies = foundation::CookieStorage::shared(),
            .bundle = foundation::Bundle::main(),
            .sandbox = sandbox,
            .messagingClient = [](const std::string& clientId,
                                  const std::string& tag) { return cloud::MessagingClient::create(clientId, tag); },
            .storageClient =
                [](const std::string& accountId, const std::string& region, std::string* error) {
                    // The caller's error pointer is passed straight through, so a failure is
                    // described to whoever asked for the client.
                    return cloud::ObjectStorageClient::create(accountId, region, error);
                },
            .application = application,
            .screen = ui::Screen::main(),
            .keyboard = ui::Keyboard::shared(),
            .images = kits::ImageCache::shared(),
            .shareKit = *new kits::SystemShareKit(queue, application),
            .photoAlbum = *new kits::SystemPhotoAlbum(queue),
            .photoLibrary = kits::PhotoLibrary::shared(),
            .updatePrompt = kits::UpdatePrompt::shared(),
            .notifications = *new kits::SystemNotificationRegistration(),
            .usageStatistics = *new kits::UsageStatisticsClient(),
        };
    }();
    // The language runs the initializer once even when several threads make the first call
    // together; the others wait for it to finish.
    return *environment;
}

}  // namespace QVSite
