/*
 * Opens the other app through the application's openURL and returns its result; the share's
 * message is not used here.
 */
#include "kits/SystemShareKit.h"

#include "ui/controllers/Application.h"

namespace kits {

SystemShareKit::SystemShareKit(dispatch::MainQueue& queue, ui::Application& application)
    : ShareKit(queue), application_(application) {}

bool SystemShareKit::openApp(const std::string& url, const std::optional<SharedMessage>&) {
    return application_.openURL(url);
}

}  // namespace kits
