#pragma once

// <resolv.h> (which cpp-httplib includes) defines DELETE as a macro; without the guard a file
// that includes it first would name the third method differently from every other file.
#pragma push_macro("DELETE")
#undef DELETE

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

#pragma pop_macro("DELETE")
