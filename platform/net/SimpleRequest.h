#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/HeaderList.h"
#include "net/MultipartPart.h"

namespace net {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// A call of the simple client. The body is the parts when there are any (the
// form fields then travel as text parts), else the JSON body when given, else
// the form fields form-encoded.
struct SimpleRequest {
    std::string url;
    NameValueList query;
    HeaderMap headers;
    // Sent as one Cookie header, instead of the shared jar's cookies.
    NameValueList cookies;
    NameValueList form;
    std::optional<nlohmann::json> json;
    std::vector<MultipartPart> parts;
    // How long the call may go without any data moving; the client's own setting when absent.
    std::optional<double> idleTimeoutSeconds;
};

}  // namespace net
