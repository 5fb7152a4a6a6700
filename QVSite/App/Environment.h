#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dispatch/Clock.h"

namespace dispatch {
class MainQueue;
}
namespace foundation {
class Bundle;
class CookieStorage;
class Keychain;
class Sandbox;
class UserDefaults;
}  // namespace foundation
namespace net {
class HttpEngine;
class NetworkSettings;
}  // namespace net
namespace cloud {
class MessagingClient;
class ObjectStorageClient;
}  // namespace cloud
namespace ui {
class Application;
class Keyboard;
class Screen;
}  // namespace ui
namespace kits {
class ImageCache;
class NotificationRegistration;
class PhotoAlbum;
class PhotoLibrary;
class ShareKit;
class UpdatePrompt;
class UsageStatistics;
}  // namespace kits

namespace QVSite {

// What the app runs on: the main queue and clocks, the network, the stores, the bundle
// and sandbox, the messaging and storage clients, the device's screen and the kits'
// system services. main builds one and hands it to the application delegate, which hands
// it on to the services and screens it makes; they take what they need from it. Tests
// build one per case (testsupport::TestEnvironment). The objects it names outlive it.
struct Environment {
    using MessagingClientFactory =
        std::function<std::shared_ptr<cloud::MessagingClient>(const std::string& clientId, const std::string& tag)>;
    using StorageClientFactory = std::function<std::shared_ptr<cloud::ObjectStorageClient>(
        const std::string& accountId, const std::string& region, std::string* error)>;

    dispatch::MainQueue& mainQueue;
    // Steady time: the clock the main queue's delays and timers run on.
    std::function<dispatch::TimePoint()> steadyClock;
    // Wall time, seconds since 1970.
    std::function<double()> wallClock;
    net::NetworkSettings& network;
    net::HttpEngine& http;
    foundation::UserDefaults& defaults;
    foundation::Keychain& keychain;
    foundation::CookieStorage& cookies;
    foundation::Bundle& bundle;
    // The app's folders, under the home the entry point chose.
    const foundation::Sandbox& sandbox;
    MessagingClientFactory messagingClient;
    StorageClientFactory storageClient;
    ui::Application& application;
    // The device's screen: its size and scale lay the screens out.
    ui::Screen& screen;
    ui::Keyboard& keyboard;
    kits::ImageCache& images;
    kits::ShareKit& shareKit;
    kits::PhotoAlbum& photoAlbum;
    kits::PhotoLibrary& photoLibrary;
    kits::UpdatePrompt& updatePrompt;
    kits::NotificationRegistration& notifications;
    kits::UsageStatistics& usageStatistics;

    // The process's own environment, for the entry point: the platform's objects and the
    // running system's services, made on first use and never destroyed.
    static const Environment& processDefault();
};

}  // namespace QVSite
