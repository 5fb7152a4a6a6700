/*
 * Writes a folder with a single Info.plist, makes it the main bundle and switches back on
 * destruction. The static helpers produce escaped entries, which the constructor pastes unchanged
 * between the dict tags, so hand-written entries must already be valid XML.
 */
#include "support/TestBundle.h"

#include <fstream>

#include "foundation/Bundle.h"
#include "foundation/Uuid.h"

namespace testsupport {

namespace {

// Works through the input one character at a time, so an ampersand that an escape adds is not
// escaped again: "R&D" becomes "R&amp;D".
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

TestBundle::TestBundle(const std::string& entries)
    : path_(std::filesystem::temp_directory_path() / ("qv-bundle-" + foundation::Uuid::generate())),
      previous_(foundation::Bundle::main().path()) {
    std::filesystem::create_directories(path_);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the bundle is switched to it.
    std::ofstream(path_ / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                        << entries << "</dict></plist>\n";
    foundation::Bundle::setMainPath(path_);
}

TestBundle::~TestBundle() {
    // The old bundle comes back first, so the main path does not name a deleted folder.
    foundation::Bundle::setMainPath(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TestBundle::text(const std::string& key, const std::string& value) {
    return "<key>" + escaped(key) + "</key><string>" + escaped(value) + "</string>";
}

std::string TestBundle::urlSchemes(const std::vector<std::string>& schemes) {
    std::string list;
    for (const auto& scheme : schemes) list += "<string>" + escaped(scheme) + "</string>";
    return "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key><array>" + list +
           "</array></dict></array>";
}

}  // namespace testsupport
