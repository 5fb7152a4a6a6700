#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/App/AppScreenRouter.h"
#include "QVSite/App/AppServicesFactory.h"
#include "QVSite/App/Environment.h"
#include "QVSite/Chrome/WalkthroughDelegate.h"
#include "cloud/MessagingServer.h"
#include "foundation/Json.h"
#include "kits/LaunchAdDelegate.h"
#include "kits/NotificationRegistration.h"
#include "ui/controllers/ApplicationDelegate.h"

namespace ui {
class Window;
}

namespace QVSite {

// The application delegate: builds the window, hands the stored launch advertisement
// over, installs the first screen (the walkthrough once per app version, else the main
// screen), starts the configuration service, registers for push, configures the
// messaging client and asks for a newer version. At run time it registers the device
// token, opens pushed links, clears the icon badge, passes return URLs to the share
// kit and allows landscape only under a full-screen video player. Main thread.
class AppDelegate : public ui::ApplicationDelegate,
                    public WalkthroughDelegate,
                    public kits::LaunchAdDelegate,
                    public kits::NotificationRegistration::Delegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The user-defaults key of the walkthrough marker is this followed by the app version.
    inline static const std::string walkthroughMarkerPrefix = "Walkthrough";
    // The window's tint, #1DADEA.
    static constexpr uint32_t tintColorHex = 0x1DADEA;

    // The messaging client's application id and client key.
    struct MessagingKeys {
        std::string applicationId;
        std::string clientKey;
    };
    // The keys the build was configured with.
    static MessagingKeys configuredMessagingKeys();
    // The messaging service's client port, which a connect-to entry for its domain names.
    static constexpr int messagingPort = 5222;
    // Where the messaging client signs in: the build's messaging domain (found through
    // its service records), or where a connect-to entry for domain and port sends it,
    // trusting what the platform's hosts are trusted with.
    static cloud::MessagingServer configuredMessagingServer(net::NetworkSettings& network);

    explicit AppDelegate(const Environment& environment) : environment(environment) {}
    ~AppDelegate() override = default;

    // What the app runs on, handed on to the services and screens the delegate makes.
    const Environment environment;
    // The app's one configuration service and page plug-in service, made with the delegate
    // and handed, beside the environment, to every screen.
    const AppServices services = makeAppServices(environment);
    // The application's one window; empty until start-up creates it.
    std::shared_ptr<ui::Window> window;
    // Decides which screen a link opens; handed to the main screen and to what the
    // push messages open.
    std::shared_ptr<ScreenRouter> router = AppScreenRouter::create(environment, services);
    // What setupMessagingClient hands over; the build's keys unless changed before start-up.
    MessagingKeys messagingKeys = configuredMessagingKeys();

    bool didFinishLaunchingWithOptions(ui::Application& application, const foundation::Json& options) override;
    // The start-up body.
    void initApp();
    void registerPush();
    void setupConfig();
    void setupAd();
    void enterApp();
    void enterWalkthrough();
    void skipWalkthrough() override;
    void enterMainVC();
    void handlePushUrlWithInfo(const foundation::Json& info);
    void applicationDidBecomeActive(ui::Application& application) override;
    void didRegisterUserNotificationSettings(unsigned types) override;
    void didRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) override;
    void didReceiveRemoteNotification(const foundation::Json& payload) override;
    void setupMessagingClient();
    bool openURL(ui::Application& application, const std::string& url) override;
    std::optional<unsigned> supportedInterfaceOrientationsForWindow(ui::Application& application,
                                                                    const std::shared_ptr<ui::Window>& window) override;

    // The token's bytes as lowercase hexadecimal, two digits a byte, nothing between.
    static std::string deviceTokenText(const std::vector<uint8_t>& deviceToken);
    // Whether text is a messaging key: 48 lowercase letters and digits.
    static bool isMessagingKey(const std::string& text);
};

}  // namespace QVSite
