#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/MainQueue.h"
#include "kits/SystemShareKit.h"
#include "ui/controllers/Application.h"

namespace testsupport {

// The share kit of a test: its requests open the other apps through the application
// it is given, as the running system's do, and the test plays WeChat's, Weibo's and
// QQ's side: it sees what each was handed and answers in its place. Safe from any thread.
class ShareKitDriver : public kits::SystemShareKit {
public:
    explicit ShareKitDriver(ui::Application& application = ui::Application::shared(),
                            dispatch::MainQueue& queue = dispatch::MainQueue::shared())
        : SystemShareKit(queue, application), application_(application) {}

    // WeChat's side of an authorisation: the pending request, and its answer.
    using ShareKit::answerPendingAuthorization;
    using ShareKit::failPendingAuthorization;
    using ShareKit::pendingAuthorization;
    // The target app's side of a share.
    using ShareKit::answerPendingShare;
    using ShareKit::pendingShare;

    // Every message handed to an app so far, in order, opened or not.
    std::vector<SharedMessage> sharedMessages() const;
    // Installs or removes the app a target's share opens (WeChat, Weibo or QQ).
    void setAppInstalled(ShareTarget target, bool installed);

protected:
    bool openApp(const std::string& url, const std::optional<SharedMessage>& share) override;

private:
    ui::Application& application_;
    mutable std::mutex mutex_;
    std::vector<SharedMessage> shared_;
};

}  // namespace testsupport
