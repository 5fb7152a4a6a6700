/*
 * Turns the words of the command line into a LaunchOptions value, or into the message for the
 * first thing wrong with them. LaunchOptions::parse goes through the words once, left to right,
 * and takes the next word as the value of an option that needs one. Numbers and connect-to entries
 * go through the small checkers at the top, which accept a text as a whole or not at all. Files
 * and folders are not opened here, so a path that does not exist is noticed only by the code that
 * uses it.
 */
#include "QVSite/Runner/LaunchOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace QVSite::Runner {

namespace {

// The options that take a value; a name not here is refused as unknown before its value is looked for.
constexpr std::array<std::string_view, 8> kValueOptions = {
    "--bundle", "--home", "--connect-to", "--trust-ca", "--web-proxy", "--web-certificate", "--screen", "--script"};

// from_chars skips no blanks and takes no plus sign, and it stops at the first character that is
// no digit: "80x" leaves the x unread, so end falls short and the text is refused. A number too
// large for int comes back as an error, not as a wrapped value.
std::optional<int> number(std::string_view text, int low, int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Looks at the characters and the length only. Digits and dots are among them, so an IPv4 address
// passes as well.
bool isHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// "host:port:address:port" with a host name, an IPv4 address and ports 1..65535.
std::optional<LaunchOptions::ConnectTo> LaunchOptions::parseConnectTo(const std::string& entry) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The part after the last colon is pushed before the loop ends, so n colons give n + 1 parts,
    // empty ones included. An IPv6 address brings colons of its own and so makes too many parts.
    while (true) {
        size_t colon = entry.find(':', start);
        parts.push_back(entry.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // The count is tested first because the tests after it index into parts.
    if (parts.size() != 4 || !isHostName(parts[0]) || !isHostName(parts[2])) return std::nullopt;
    auto port = number(parts[1], 1, 65535);
    auto addressPort = number(parts[3], 1, 65535);
    if (!port || !addressPort) return std::nullopt;
    return ConnectTo{parts[0], *port, parts[2], *addressPort};
}

// Written by hand: a new option needs its line here, its name in kValueOptions if it takes a
// value, and its branch in parse.
std::string LaunchOptions::usage() {
    return "usage: qvsite [options]\n"
           "  --bundle DIR            the app bundle (default: the built demo bundle)\n"
           "  --home DIR              the app's sandbox (default: $XDG_DATA_HOME/qvsite/<site id>;\n"
           "                          needed when the bundle's Info.plist has no QVSiteId)\n"
           "  --connect-to H:P:A:P    reach host H port P at address A port P (repeatable)\n"
           "  --trust-ca FILE         trust the certificate authorities in a PEM file (repeatable)\n"
           "  --web-proxy URI         the web engine's HTTP proxy, http://127.0.0.1:PORT\n"
           "  --web-certificate FILE  a PEM server certificate the web engine accepts for the\n"
           "                          --connect-to hosts\n"
           "  --screen WxH            the screen size in points (default 375x667)\n"
           "  --script FILE           play a UI script and exit when it ends (without one the\n"
           "                          app shows in a window and ends when it is closed)\n"
           "  --timings               report how long the web engine took to start, and the\n"
           "                          process's peak resident memory at each snapshot and at\n"
           "                          the end\n";
}

// An option given twice keeps its last value, except --connect-to and --trust-ca, which collect
// theirs in order. --help does not end the reading, so a mistake after it is still an error.
std::variant<LaunchOptions, LaunchOptions::Error> LaunchOptions::parse(const std::vector<std::string>& arguments) {
    LaunchOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--timings") {
            options.timings = true;
            continue;
        }
        if (!option.starts_with("--")) return Error{"unexpected argument \"" + option + "\""};
        if (std::find(kValueOptions.begin(), kValueOptions.end(), option) == kValueOptions.end())
            return Error{"unknown option " + option};
        if (i + 1 >= arguments.size()) return Error{option + " needs a value"};
        // Stepping i past the value keeps the loop from reading it as an option.
        const std::string& value = arguments[++i];
        // An empty string in LaunchOptions means the option was not given, so an empty value could
        // not be told from a missing one.
        if (value.empty()) return Error{option + " needs a value that is not empty"};
        if (option == "--bundle") {
            options.bundle = value;
        } else if (option == "--home") {
            options.home = value;
        } else if (option == "--connect-to") {
            // Parsed only as a check, and the text itself is kept. AppLauncher::run parses it
            // again and uses the result without testing it, so an entry must not get into
            // connectTo unchecked.
            if (!parseConnectTo(value))
                return Error{"--connect-to takes host:port:address:port, not \"" + value + "\""};
            options.connectTo.push_back(value);
        } else if (option == "--trust-ca") {
            options.trustedCas.push_back(value);
        } else if (option == "--web-proxy") {
            // The colon is part of the prefix, so a longer host name that merely begins with
            // localhost does not match.
            if (!value.starts_with("http://127.0.0.1:") && !value.starts_with("http://localhost:")) {
                return Error{"--web-proxy takes a loopback proxy, http://127.0.0.1:PORT"};
            }
            options.webProxy = value;
        } else if (option == "--web-certificate") {
            options.webCertificate = value;
        } else if (option == "--screen") {
            // Cut at the first x: "375x667" gives 375 and 667, while "375x667x2" leaves "667x2" as
            // the height, which number refuses. A missing x is tested before each cut because npos
            // + 1 would wrap round to 0.
            size_t x = value.find('x');
            auto width =
                x == std::string::npos ? std::nullopt : number(std::string_view(value).substr(0, x), 200, 4000);
            auto height =
                x == std::string::npos ? std::nullopt : number(std::string_view(value).substr(x + 1), 200, 4000);
            if (!width || !height) return Error{"--screen takes WIDTHxHEIGHT in points (200 to 4000)"};
            options.screenSize = std::pair{*width, *height};
        } else if (option == "--script") {
            options.script = value;
        } else {
            // Reached only by a name that is in kValueOptions but has no branch above.
            return Error{"unknown option " + option};
        }
    }
    return options;
}

}  // namespace QVSite::Runner
