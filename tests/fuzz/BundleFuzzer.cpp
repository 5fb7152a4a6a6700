// The bundle's two files of outside text: the property list (XML or binary) and
// "config.qv", read as start-up reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QVSite/Services/SiteIdentity.h"
#include "foundation/PlistValue.h"

namespace {

// Every reader is tried on every visited node whatever kind it holds, so each must cope with a
// node of another kind.
void walk(const foundation::PlistValue& value, int depth) {
    // The root is depth 0, so nodes at depths 0 to 64 are read and deeper ones are left; this
    // bounds the recursion on a deeply nested list.
    if (depth > 64) return;
    (void)value.text();
    (void)value.boolean();
    (void)value.integer();
    (void)value.real();
    if (auto array = value.array()) {
        for (const auto& element : *array) walk(element, depth + 1);
    }
    if (auto dictionary = value.dictionary()) {
        for (const auto& [key, element] : *dictionary) walk(element, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto plist = foundation::PlistValue::parse(bytes)) {
        walk(*plist, 0);
        (void)(*plist)["QVWalkthrough"].boolean();
        (void)(*plist)["CFBundleShortVersionString"].text();
    }
    // The optional always holds a value, even for empty input, so the case of no configuration
    // file is not reached here.
    const std::optional<std::string> configText{std::string(bytes)};
    (void)QVSite::SiteIdentity::bundledConfigMember(configText, "key");
    (void)QVSite::SiteIdentity::chooseApiHost(configText);
    return 0;
}
