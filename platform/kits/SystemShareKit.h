#pragma once

#include "kits/ShareKit.h"

namespace ui {
class Application;
}

namespace kits {

// The running system's share kit: a request opens the other app through the
// application, which knows the apps installed beside it. WeChat's answer to an
// authorisation comes back as a URL the app hands to handleOpenURL; no app on
// this platform answers a share, so a share waits until a newer one replaces it.
class SystemShareKit : public ShareKit {
public:
    SystemShareKit(dispatch::MainQueue& queue, ui::Application& application);

protected:
    bool openApp(const std::string& url, const std::optional<SharedMessage>& share) override;

private:
    ui::Application& application_;
};

}  // namespace kits
