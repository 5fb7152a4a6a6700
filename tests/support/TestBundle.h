#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A throw-away main bundle whose Info.plist holds exactly the entries given,
// for tests that need the app's configuration without some key. The previous
// main bundle comes back when it goes away.
class TestBundle {
public:
    // entries: XML property-list "<key>...</key><value/>" pairs, made with the helpers below.
    explicit TestBundle(const std::string& entries);
    ~TestBundle();
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    static std::string text(const std::string& key, const std::string& value);
    // "CFBundleURLTypes" with one entry whose "CFBundleURLSchemes" lists the schemes.
    static std::string urlSchemes(const std::vector<std::string>& schemes);

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace testsupport
