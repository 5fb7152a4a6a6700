// A pushed notification's payload as the application delegate receives it while
// in the background: the JSON the push service delivers, its "pushUrl" opened
// only when it is a web address, and the receipt for its "msgId".
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string_view>

#include "QVSite/App/AppDelegate.h"
#include "QVSite/App/Environment.h"
#include "foundation/Json.h"
#include "net/HttpEngine.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/SystemInfo.h"

namespace {

std::shared_ptr<QVSite::AppDelegate> delegate;

// The HTTP engine sets its library up on its own thread. The check for leaks after each
// input would catch that set-up half done, so the first input waits until it is over:
// the engine looks at a transfer only once its library is ready, and ends one without
// an address at once.
void waitForHttpEngine(net::HttpEngine& engine) {
    std::promise<void> ended;
    engine.start(net::TransferRequest{}, [&ended](net::TransferResult) { ended.set_value(); });
    ended.get_future().wait();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No push credentials in the bundle, so the receipt is built and dropped here.
    ui::Application::shared().setApplicationState(ui::ApplicationState::Background);
    const auto& environment = QVSite::Environment::processDefault();
    delegate = std::make_shared<QVSite::AppDelegate>(environment);
    waitForHttpEngine(environment.http);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the system, so both kinds of pushed screen are built.
    ui::SystemInfo::setMajorVersion(data[0] % 2 ? 13 : 8);
    auto payload = foundation::Json::parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!payload) return 0;
    delegate->didReceiveRemoteNotification(*payload);
    return 0;
}
