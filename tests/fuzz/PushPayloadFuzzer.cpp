// A pushed notification's payload as the application delegate receives it while
// in the background: the JSON the push service delivers, its "pushUrl" opened
// only when it is a web address, and the receipt for its "msgId".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "QVSite/App/AppDelegate.h"
#include "QVSite/App/Environment.h"
#include "foundation/Json.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/SystemInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto delegate = [] {
        // No push credentials in the bundle, so the receipt is built and dropped here.
        ui::Application::shared().setApplicationState(ui::ApplicationState::Background);
        return std::make_shared<QVSite::AppDelegate>(QVSite::Environment::processDefault());
    }();
    if (size == 0) return 0;
    // The first byte picks the system, so both kinds of pushed screen are built.
    ui::SystemInfo::setMajorVersion(data[0] % 2 ? 13 : 8);
    auto payload = foundation::Json::parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!payload) return 0;
    delegate->didReceiveRemoteNotification(*payload);
    return 0;
}
