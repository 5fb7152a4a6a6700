#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
}

namespace testsupport {

// A request as a fixture server received it, taken apart for assertions.
struct CapturedRequest {
    struct Part {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string bytes;
    };

    // "https" or "http".
    std::string scheme;
    // From the Host header, without a port.
    std::string host;
    std::string method;
    // Percent-decoded, as routes match it.
    std::string path;
    // The path as it came on the request line.
    std::string rawPath;
    // Without "?"; empty when none.
    std::string query;
    std::multimap<std::string, std::string> queryItems;
    std::vector<std::pair<std::string, std::string>> headers;
    std::map<std::string, std::string> cookies;
    // From an application/x-www-form-urlencoded body.
    std::multimap<std::string, std::string> form;
    // From an application/json body that parses.
    std::optional<nlohmann::json> json;
    // From a multipart/form-data body.
    std::vector<Part> parts;
    std::string body;

    static CapturedRequest from(const httplib::Request& request, bool tls);

    // Every value of a header, names compared without regard to case.
    std::vector<std::string> headerValues(const std::string& name) const;
    std::optional<std::string> header(const std::string& name) const;
    std::optional<std::string> queryItem(const std::string& name) const;
    std::optional<std::string> formField(const std::string& name) const;
    const Part* part(const std::string& name) const;
};

// "a=1&b=x+y%21" into its items, "+" read as a space.
std::multimap<std::string, std::string> parseFormText(const std::string& text);

}  // namespace testsupport
