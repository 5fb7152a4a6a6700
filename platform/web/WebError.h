#pragma once

#include <string>

namespace web {

// A failed load or script, in the platform's terms: the URL-loading domain with
// its negative codes, or the engine's own domain for policy interruptions.
struct WebError {
    static constexpr const char* urlErrorDomain = "URLErrorDomain";
    static constexpr const char* webKitErrorDomain = "WebKitErrorDomain";
    static constexpr const char* javaScriptErrorDomain = "JavaScriptErrorDomain";

    // URL-loading codes.
    static constexpr int unknown = -1;
    static constexpr int cancelled = -999;
    static constexpr int badUrl = -1000;
    static constexpr int timedOut = -1001;
    static constexpr int unsupportedUrl = -1002;
    static constexpr int cannotFindHost = -1003;
    static constexpr int cannotConnectToHost = -1004;
    static constexpr int networkConnectionLost = -1005;
    static constexpr int notConnectedToInternet = -1009;
    static constexpr int fileDoesNotExist = -1100;
    static constexpr int secureConnectionFailed = -1200;
    static constexpr int serverCertificateUntrusted = -1202;
    // Engine codes.
    static constexpr int cannotShowMimeType = 100;
    static constexpr int cannotShowUrl = 101;
    static constexpr int frameLoadInterruptedByPolicyChange = 102;
    // Script evaluation codes.
    static constexpr int javaScriptExceptionOccurred = 4;
    static constexpr int javaScriptResultTypeIsUnsupported = 5;

    std::string domain;
    int code = 0;
    std::string description;
    std::string failingUrl;

    bool isUrlError() const { return domain == urlErrorDomain; }
};

}  // namespace web
