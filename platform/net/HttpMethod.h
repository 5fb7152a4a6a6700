#pragma once

namespace net {

// The methods the app's HTTP calls use.
enum class HttpMethod { GET, POST, DELETE };

inline const char* methodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::GET:
            return "GET";
        case HttpMethod::POST:
            return "POST";
        case HttpMethod::DELETE:
            return "DELETE";
    }
    return "GET";
}

}  // namespace net
