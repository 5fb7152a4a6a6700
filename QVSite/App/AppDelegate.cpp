/*
 * Takes the app from launch to its first screen and then answers the system's callbacks. initApp
 * creates the window before the other steps, because the first screen is installed into it. The
 * environment and services made with the delegate are shared by all steps and passed on to the
 * screens. Push set-up is a chain of callbacks: permission, registration, then the device token,
 * which goes to the configuration service. The launch advertisement, the walkthrough and push
 * registration receive this object through shared_from_this, so a shared_ptr must own it before
 * start-up runs.
 */
#include "QVSite/App/AppDelegate.h"

#include <algorithm>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Environment.h"
#include "QVSite/App/FullScreenVideoPlayer.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/App/MessagingKeys.h"
#include "QVSite/Chrome/QVNavViewController.h"
#include "QVSite/Chrome/QVSliderMenuController.h"
#include "QVSite/Chrome/WalkthroughViewController.h"
#include "cloud/MessagingClient.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/UserDefaults.h"
#include "kits/InAppBrowserController.h"
#include "kits/LaunchAdImageConfiguration.h"
#include "kits/ShareKit.h"
#include "kits/SlideMenuController.h"
#include "kits/SlideMenuOptions.h"
#include "kits/UpdatePrompt.h"
#include "net/NetworkSettings.h"
#include "net/TrustBundleFile.h"
#include "ui/controllers/Application.h"
#include "ui/graphics/Color.h"
#include "ui/controllers/InterfaceOrientation.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/SystemInfo.h"
#include "ui/controllers/Window.h"

namespace QVSite {

AppDelegate::MessagingKeys AppDelegate::configuredMessagingKeys() {
    // Inside the class the plain name MessagingKeys means the nested struct; the leading ::
    // reaches the build's keys in the namespace instead.
    return {::QVSite::MessagingKeys::applicationId, ::QVSite::MessagingKeys::clientKey};
}

bool AppDelegate::didFinishLaunchingWithOptions(ui::Application&, const foundation::Json&) {
    initApp();
    return true;
}

void AppDelegate::initApp() {
    window = ui::Window::create(environment.screen.bounds());
    window->setBackgroundColor(ui::Color::white());
    environment.application.setStatusBarStyle(ui::StatusBarStyle::LightContent);
    window->setTintColor(ui::Color::fromRGB(tintColorHex));
    setupAd();
    // enterMainVC may read siteUrl() here, before setupConfig has run, so that value cannot depend
    // on anything setupEnvironment does.
    enterApp();
    setupConfig();
    // The root screen is already installed by now, so the window never becomes visible empty.
    window->makeKeyAndVisible();
    registerPush();
    setupMessagingClient();
    environment.updatePrompt.checkVersion();
}

void AppDelegate::setupConfig() { services.config->setupEnvironment(environment); }

void AppDelegate::setupAd() {
    services.config->showLaunchAd(kits::LaunchAdImageConfiguration::defaultConfiguration(), shared_from_this());
}

void AppDelegate::enterApp() {
    auto walkthrough = environment.bundle.infoBool("QVWalkthrough");
    // A bundle that does not say whether to show the walkthrough opens the main screen:
    // a window without a root screen would show nothing at all.
    if (walkthrough.value_or(false)) {
        enterWalkthrough();
    } else {
        enterMainVC();
    }
}

void AppDelegate::enterWalkthrough() {
    auto version = environment.bundle.infoString("CFBundleShortVersionString");
    // Without a version there is no marker to keep, so the walkthrough could never
    // stop showing: the main screen opens instead.
    if (!version) {
        enterMainVC();
        return;
    }
    // Version "2.1" gives the key "Walkthrough2.1". After an update to "2.2" that key has no
    // marker, so the walkthrough shows once more.
    const std::string key = walkthroughMarkerPrefix + *version;
    auto& defaults = environment.defaults;
    if (defaults.boolean(key)) {
        enterMainVC();
        return;
    }
    // The marker is stored before the walkthrough appears, so leaving the app halfway through
    // still counts as having seen it.
    defaults.set(key, true);
    defaults.synchronize();
    auto walkthrough = std::make_shared<WalkthroughViewController>(environment);
    walkthrough->setEnvironment(environment);
    walkthrough->setServices(services);
    walkthrough->setDelegate(std::static_pointer_cast<WalkthroughDelegate>(shared_from_this()));
    window->setRootViewController(walkthrough);
}

// Replaces the walkthrough as the window's root. The marker was stored when the walkthrough
// opened, so there is nothing left to record.
void AppDelegate::skipWalkthrough() { enterMainVC(); }

void AppDelegate::enterMainVC() {
    auto root = QVNavViewController::create(environment, services, services.config->siteUrl());
    root->setRouter(router);
    root->setEnvironment(environment);
    root->setServices(services);
    auto navigation = ui::NavigationController::create(root);
    // The root screen and the shape around it follow one navigation type.
    const std::string& navType = root->navType();
    // These three types put the navigation controller inside a slide menu. Any other value, an
    // empty one included, makes the navigation controller itself the root.
    if (navType == "t1" || navType == "t2" || navType == "t3") {
        // The menu's rows are the root screen's items, which a tapped row's index names.
        auto menu = std::make_shared<QVSliderMenuController>(environment, root->siteConfig());
        menu->setEnvironment(environment);
        menu->setServices(services);
        // These options belong to the class, not to one container, so they are set before create
        // builds it.
        kits::SlideMenuOptions::leftViewWidth = menu->kSliderWidth;
        kits::SlideMenuOptions::hideStatusBar = false;
        auto container = kits::SlideMenuController::create(navigation, menu);
        window->setRootViewController(container);
        return;
    }
    window->setRootViewController(navigation);
}

// Both branches end in registerForRemoteNotifications. From system version 10 the authorization
// answer leads there; on older systems the answer arrives in didRegisterUserNotificationSettings.
void AppDelegate::registerPush() {
    auto& registration = environment.notifications;
    registration.setDelegate(std::static_pointer_cast<kits::NotificationRegistration::Delegate>(shared_from_this()));
    const unsigned kinds =
        ui::UserNotificationTypeAlert | ui::UserNotificationTypeSound | ui::UserNotificationTypeBadge;
    if (ui::SystemInfo::isAtLeast(10)) {
        // The answer comes on the kit's own thread; registering is the application's, on the main thread.
        registration.requestAuthorization(
            kinds, [&queue = environment.mainQueue, &application = environment.application](
                       bool granted, const std::optional<std::string>&) {
                // A refusal ends the chain here: without registration no device token is asked
                // for.
                if (!granted) return;
                queue.post([&application] { application.registerForRemoteNotifications(); });
            });
        return;
    }
    environment.application.registerUserNotificationSettings(kinds);
}

// The granted kinds are not looked at, so registration goes ahead whatever the user allowed.
void AppDelegate::didRegisterUserNotificationSettings(unsigned) {
    environment.application.registerForRemoteNotifications();
}

std::string AppDelegate::deviceTokenText(const std::vector<uint8_t>& deviceToken) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(deviceToken.size() * 2);
    for (uint8_t byte : deviceToken) {
        // The high half of the byte comes first and leading zeros stay: 0xA7 becomes "a7" and 0x05
        // becomes "05". The text is therefore exactly twice as long as the token.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

void AppDelegate::didRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) {
    const std::string text = deviceTokenText(deviceToken);
    // The token addresses this device: the console shows its length, not the token.
    foundation::Console::print("device token received (" + std::to_string(text.size()) + " hex digits)");
    services.config->registerPushDevice(text, "");
}

void AppDelegate::didReceiveRemoteNotification(const foundation::Json& payload) {
    // A message that arrives while the app is active is dropped whole: its link does not open and
    // its receipt is not reported.
    if (environment.application.applicationState() == ui::ApplicationState::Active) return;
    handlePushUrlWithInfo(payload);
}

void AppDelegate::handlePushUrlWithInfo(const foundation::Json& info) {
    const std::string link = info["pushUrl"].string();
    // This prefix test is only a first filter. Text such as "httpx" passes it and is stopped by
    // the parse and isHttp() below.
    if (link.starts_with("http")) {
        // Only a real web address opens; the in-app browser would refuse anything else.
        auto url = foundation::Url::parse(link);
        // Stays empty when the link is no web address, or when an older system has no router to
        // make a screen; nothing is presented then.
        std::shared_ptr<ui::ViewController> screen;
        if (url && url->isHttp()) {
            if (ui::SystemInfo::isAtLeast(9)) {
                screen = kits::InAppBrowserController::create(*url);
            } else {
                if (router) screen = router->barlessScreen(link);
            }
        }
        // Presenting needs a root screen. If a message comes before there is one, the link is not
        // opened, but the report below still goes out.
        if (screen && window && window->rootViewController()) window->rootViewController()->present(screen, true);
    }
    // Stands outside the link branch, so messages without a link, or with one that could not open,
    // are reported as well.
    services.config->reportPushReceived(info["msgId"].string());
}

void AppDelegate::applicationDidBecomeActive(ui::Application& application) {
    application.setApplicationIconBadgeNumber(0);
}

bool AppDelegate::isMessagingKey(const std::string& text) {
    // Empty text already fails the length test, so a key left unset counts as not configured.
    return text.size() == 48 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

void AppDelegate::setupMessagingClient() {
    // Both keys must have the right form. Otherwise the client gets neither keys nor server, and
    // start-up carries on without it.
    if (!isMessagingKey(messagingKeys.applicationId) || !isMessagingKey(messagingKeys.clientKey)) {
        foundation::Console::print("messaging client: no application id and client key configured for this build");
        return;
    }
    cloud::MessagingClient::setApplicationId(messagingKeys.applicationId, messagingKeys.clientKey);
    cloud::MessagingClient::setServer(configuredMessagingServer(environment.network));
}

cloud::MessagingServer AppDelegate::configuredMessagingServer(net::NetworkSettings& network) {
    cloud::MessagingServer server;
    server.domain = Hosts::messagingHost;
    // Derived from the real domain, not from the address, so a redirected connection keeps the
    // same conference name.
    server.conferenceDomain = "conference." + server.domain;
    // Tests and the demo reach the service on loopback under its real name, as
    // they reach the platform's hosts, and trust the same authorities for it.
    if (auto target = network.connectTo(server.domain, messagingPort)) {
        // The entry changes only where the connection goes; domain and conferenceDomain keep their
        // values.
        server.address = target->first;
        server.port = target->second;
    }
    server.caFile = net::TrustBundleFile::current();
    return server;
}

bool AppDelegate::openURL(ui::Application&, const std::string& url) { return environment.shareKit.handleOpenURL(url); }

std::optional<unsigned> AppDelegate::supportedInterfaceOrientationsForWindow(
    ui::Application& application, const std::shared_ptr<ui::Window>& window) {
    if (window && window->rootViewController()) {
        if (auto presented = window->rootViewController()->presentedViewController()) {
            // FullScreenVideoPlayer is not a view controller type, so only a cast at run time can
            // find it on the screen. Just the controller presented directly by the root is
            // examined, not one presented further up.
            if (std::dynamic_pointer_cast<FullScreenVideoPlayer>(presented)) {
                return ui::InterfaceOrientationMaskAllButUpsideDown;
            }
        }
    }
    // Reached for every case but the video player, so asking for orientations also brings back a
    // status bar that a player had hidden.
    application.setStatusBarHidden(false);
    return ui::InterfaceOrientationMaskPortrait;
}

}  // namespace QVSite
