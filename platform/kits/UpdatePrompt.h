#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace net {
class SimpleClient;
}

namespace kits {

// Compares the installed version ("CFBundleShortVersionString") with the
// version the app store lists and, when the store's is newer, offers the
// update in an alert over the key window. The store is asked at a lookup
// address (Info.plist "QVStoreLookupURL", or one set here) that answers
// {"version": "1.2.3", "url": "https://..."}. Failures stay silent.
class UpdatePrompt {
public:
    enum class Outcome { UpdateOffered, UpToDate, Failed };
    using Finished = std::function<void(Outcome)>;

    static constexpr const char* lookupUrlKey = "QVStoreLookupURL";
    static constexpr const char* alertTitle = "发现新版本";
    static constexpr const char* laterTitle = "下次再说";
    static constexpr const char* updateTitle = "立即更新";

    static UpdatePrompt& shared();

    // Asks the store at once; returns at once. `finished` (for whoever wants
    // to know) runs on the main queue after the alert, if any, was presented.
    void checkVersion(Finished finished = {});

    // Overrides the Info.plist address; empty goes back to it.
    void setLookupUrl(std::string url);

    // Numeric comparison of dotted versions ("1.10" > "1.9", "1.2" == "1.2.0"):
    // negative, zero or positive; nullopt when either is not such a version.
    static std::optional<int> compareVersions(std::string_view a, std::string_view b);

private:
    UpdatePrompt();
    std::string lookupUrl();
    static void finish(const Finished& finished, Outcome outcome);
    static bool offerUpdate(const std::string& version, const std::string& storeUrl);

    std::mutex mutex_;
    std::string lookupUrl_;
    std::unique_ptr<net::SimpleClient> client_;
};

}  // namespace kits
