/*
 * Keeps one process-wide version record, a major number and a text, behind static accessors.
 * Either setter can move both values: major 9 gives the text "9.0", and the text "11.4" gives
 * major 11.
 */
#include "ui/controllers/SystemInfo.h"

#include <cctype>

namespace ui {

namespace {

struct Version {
    int major = 10;
    std::string text = "10.3";
};

Version& current() {
    static Version version;
    return version;
}

}  // namespace

int SystemInfo::majorVersion() { return current().major; }

void SystemInfo::setMajorVersion(int major) {
    current().major = major;
    current().text = std::to_string(major) + ".0";
}

std::string SystemInfo::systemVersion() { return current().text; }

void SystemInfo::setSystemVersion(const std::string& text) {
    current().text = text;
    // Reading at most four digits keeps std::stoi within int range.
    size_t digits = 0;
    while (digits < text.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits > 0) current().major = std::stoi(text.substr(0, digits));
}

void SystemInfo::reset() { current() = Version{}; }

}  // namespace ui
