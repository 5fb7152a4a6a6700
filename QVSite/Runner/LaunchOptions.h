#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace QVSite::Runner {

// The qvsite command line. Every option is checked here, before anything starts.
struct LaunchOptions {
    // The app bundle (Info.plist, config.qv, images); empty for the built demo bundle.
    std::string bundle;
    // The sandbox home; empty for the default one of the bundle's site.
    std::string home;
    // "host:port:address:port": connections for host:port go to address:port instead.
    std::vector<std::string> connectTo;
    // PEM files of certificate authorities to trust besides the system's.
    std::vector<std::string> trustedCas;
    // The web engine's HTTP proxy ("http://127.0.0.1:port"), for a loopback platform.
    std::string webProxy;
    // A PEM server certificate the web engine accepts for the hosts of connectTo.
    std::string webCertificate;
    // A UI script to play; the app exits when it ends. Without one the app shows in a
    // desktop window for a person.
    std::string script;
    // Screen size in points, "WIDTHxHEIGHT".
    std::optional<std::pair<int, int>> screenSize;
    // Report how long the web engine took to start, on the error output.
    bool timings = false;
    bool help = false;

    struct Error {
        std::string message;
    };
    static std::variant<LaunchOptions, Error> parse(const std::vector<std::string>& arguments);
    static std::string usage();

    // A connect-to entry taken apart: connections for host:port go to address:addressPort.
    struct ConnectTo {
        std::string host;
        int port = 0;
        std::string address;
        int addressPort = 0;
    };
    // The parts of a connect-to entry, or nullopt when the entry is malformed.
    static std::optional<ConnectTo> parseConnectTo(const std::string& entry);
};

}  // namespace QVSite::Runner
