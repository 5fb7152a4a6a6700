/*
 * Checks whether the store lists a newer version than the installed one and offers it in an alert.
 * checkVersion reads the installed version and the lookup address, sends a GET, and passes the
 * reply's two strings through a relay to the main queue. There compareVersions decides whether
 * offerUpdate puts up the alert, and finish reports one outcome to the caller. The mutex guards
 * only the lookup address; the client is set once in the constructor.
 */
#include "kits/UpdatePrompt.h"

#include <charconv>
#include <vector>

#include "dispatch/MainQueue.h"
#include "dispatch/Relay.h"
#include "foundation/Bundle.h"
#include "foundation/Url.h"
#include "net/SimpleClient.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/Window.h"

namespace kits {

namespace {

// Splits at the dots and needs a number in every field: "1.2.3" gives {1, 2, 3}, while "", "1..2",
// "1.2." and "1.2b" give nullopt.
std::optional<std::vector<long long>> versionNumbers(std::string_view text) {
    std::vector<long long> numbers;
    size_t start = 0;
    while (true) {
        auto end = text.find('.', start);
        auto field = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (field.empty()) return std::nullopt;
        long long value = 0;
        auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
        // from_chars reports overflow in ec and stops quietly at the first non-digit, so ptr must
        // also have reached the field's end. It accepts a minus sign, hence the check on value.
        if (ec != std::errc() || ptr != field.data() + field.size() || value < 0) return std::nullopt;
        numbers.push_back(value);
        if (end == std::string_view::npos) return numbers;
        start = end + 1;
    }
}

// The controller on top of the key window's presentations.
std::shared_ptr<ui::ViewController> topController() {
    auto window = ui::Application::shared().keyWindow();
    if (!window) return nullptr;
    auto top = window->rootViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

}  // namespace

UpdatePrompt& UpdatePrompt::shared() {
    // Never destroyed: a reply may still arrive on the client's thread at exit.
    static UpdatePrompt* prompt = new UpdatePrompt();
    return *prompt;
}

UpdatePrompt::UpdatePrompt() {
    net::SimpleClient::Configuration configuration;
    configuration.requestTimeoutSeconds = 30;
    configuration.connectTimeoutSeconds = 15;
    client_ = std::make_unique<net::SimpleClient>(configuration);
}

void UpdatePrompt::setLookupUrl(std::string url) {
    std::lock_guard lock(mutex_);
    lookupUrl_ = std::move(url);
}

std::string UpdatePrompt::lookupUrl() {
    {
        // Copied out under the lock, because setLookupUrl may run on another thread; the lock is
        // released before the bundle is read.
        std::lock_guard lock(mutex_);
        if (!lookupUrl_.empty()) return lookupUrl_;
    }
    return foundation::Bundle::main().infoString(lookupUrlKey).value_or("");
}

std::optional<int> UpdatePrompt::compareVersions(std::string_view a, std::string_view b) {
    auto left = versionNumbers(a);
    auto right = versionNumbers(b);
    if (!left || !right) return std::nullopt;
    auto count = std::max(left->size(), right->size());
    // The shorter version is padded with zeros, so "1.2" against "1.2.1" compares {1, 2, 0} with
    // {1, 2, 1} and gives -1.
    left->resize(count, 0);
    right->resize(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if ((*left)[i] != (*right)[i]) return (*left)[i] < (*right)[i] ? -1 : 1;
    }
    return 0;
}

void UpdatePrompt::finish(const Finished& finished, Outcome outcome) {
    // checkVersion's default callback is empty, and calling an empty std::function throws.
    if (finished) finished(outcome);
}

bool UpdatePrompt::offerUpdate(const std::string& version, const std::string& storeUrl) {
    auto presenter = topController();
    // Without a key window or root controller there is nothing to present from, and the check ends
    // as Failed.
    if (!presenter) return false;
    auto alert = ui::AlertController::create(alertTitle, "新版本 " + version + " 已经上架，是否更新？",
                                             ui::AlertController::Style::Alert);
    alert->addAction(ui::AlertAction::create(laterTitle, ui::AlertAction::Style::Cancel));
    alert->addAction(
        ui::AlertAction::create(updateTitle, ui::AlertAction::Style::Default, [storeUrl](const ui::AlertAction&) {
            // Only a web address of the store is opened.
            auto url = foundation::Url::parse(storeUrl);
            if (url && url->isHttp()) ui::Application::shared().openURL(*url);
        }));
    presenter->present(alert, true);
    // Success is read back from the presenter, so UpdateOffered is reported only when the alert is
    // really the one presented.
    return presenter->presentedViewController() == alert;
}

void UpdatePrompt::checkVersion(Finished finished) {
    auto installed = foundation::Bundle::main().infoString("CFBundleShortVersionString").value_or("");
    auto address = lookupUrl();
    auto url = foundation::Url::parse(address);
    if (installed.empty() || !url || !url->isHttp()) {
        // Posted rather than called here, so the callback runs on the main queue whichever thread
        // asked for the check.
        dispatch::MainQueue::shared().post([finished] { finish(finished, Outcome::Failed); });
        return;
    }
    net::SimpleRequest request;
    request.url = address;
    // What the caller's callback holds is released on the main thread too.
    auto answered = dispatch::relay(dispatch::MainQueue::shared(), [installed, finished = std::move(finished)](
                                                                       std::string version, std::string storeUrl) {
        // The installed version is the left side: installed "1.9" against listed "1.10" gives -1
        // and leads to the offer, while an equal or older listing is UpToDate.
        auto order = compareVersions(installed, version);
        if (!order) return finish(finished, Outcome::Failed);
        if (*order >= 0) return finish(finished, Outcome::UpToDate);
        finish(finished, offerUpdate(version, storeUrl) ? Outcome::UpdateOffered : Outcome::Failed);
    });
    client_->get(std::move(request), [answered](const net::SimpleReply& reply) {
        // Both strings stay empty when the request fails or carries no JSON; an empty version does
        // not parse, so such replies also end as Failed.
        std::string version;
        std::string storeUrl;
        if (reply.success && reply.json) {
            version = (*reply.json)["version"].string();
            storeUrl = (*reply.json)["url"].string();
        }
        answered(version, storeUrl);
    });
}

}  // namespace kits
