#include "net/CurlLibrary.h"

#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/RuntimeLibrary.h"

namespace net::CurlLibrary {

namespace {

// libcurl's file name has kept this number across its major versions.
constexpr const char* kName = "libcurl.so.4";

struct Curl {
    foundation::RuntimeLibrary library{kName, "net"};
    std::string setUpFailure;  // why curl_global_init failed, when it did
};

// Opened and set up once, never closed nor destroyed: other threads may be in a transfer at exit.
Curl& curl() {
    static auto* opened = [] {
        auto* made = new Curl;
        if (!made->library.load()) return made;
        // Not forwarded like the others: this is the one call that sets the library up.
        auto init = reinterpret_cast<decltype(&curl_global_init)>(made->library.find("curl_global_init"));
        if (!init) {
            made->setUpFailure = std::string("curl_global_init is missing from ") + kName;
        } else if (CURLcode code = init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
            made->setUpFailure = std::string(kName) + " could not set itself up (error " + std::to_string(code) + ")";
        }
        return made;
    }();
    return *opened;
}

// The library's function of that name. A curl call with no library to run it cannot
// answer anything meaningful, so the program stops with the reason.
template <typename Function>
Function forwarded(const char* name) {
    Curl& opened = curl();
    if (!opened.setUpFailure.empty()) {
        std::fprintf(stderr, "net: %s\n", opened.setUpFailure.c_str());
        std::abort();
    }
    return reinterpret_cast<Function>(opened.library.symbol(name));
}

}  // namespace

bool load(std::string* error) {
    Curl& opened = curl();
    if (!opened.library.load(error)) return false;
    if (error) *error = opened.setUpFailure;
    return opened.setUpFailure.empty();
}

}  // namespace net::CurlLibrary

namespace {

// Any function pointer, as an option's value travels through the variadic setters.
using Callback = void (*)(void);

}  // namespace

// Each definition must match curl's declaration, which the compiler checks. The names
// are in parentheses where curl's header defines a macro of the same name.
#define QV_FORWARD(result, name, parameters, arguments)                               \
    result(name) parameters {                                                         \
        static const auto real = net::CurlLibrary::forwarded<decltype(&name)>(#name); \
        return real arguments;                                                        \
    }

extern "C" {

QV_FORWARD(CURL*, curl_easy_init, (void), ())
QV_FORWARD(void, curl_easy_cleanup, (CURL * curl), (curl))
QV_FORWARD(void, curl_easy_reset, (CURL * curl), (curl))
QV_FORWARD(CURLcode, curl_easy_perform, (CURL * curl), (curl))
QV_FORWARD(const char*, curl_easy_strerror, (CURLcode code), (code))

QV_FORWARD(CURLM*, curl_multi_init, (void), ())
QV_FORWARD(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))
QV_FORWARD(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* curl), (multi, curl))
QV_FORWARD(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* curl), (multi, curl))
QV_FORWARD(CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running))
QV_FORWARD(CURLMcode, curl_multi_poll,
           (CURLM * multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* numfds),
           (multi, extra, count, timeoutMs, numfds))
QV_FORWARD(CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi))
QV_FORWARD(CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left), (multi, left))

QV_FORWARD(CURLSH*, curl_share_init, (void), ())
QV_FORWARD(CURLSHcode, curl_share_cleanup, (CURLSH * share), (share))

QV_FORWARD(struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* text), (list, text))
QV_FORWARD(void, curl_slist_free_all, (struct curl_slist * list), (list))

// An option's value is read by the type its number's range gives it, as libcurl itself
// reads it: a long, a data pointer, a function pointer, a curl_off_t or a blob pointer.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    static const auto real = net::CurlLibrary::forwarded<decltype(&curl_easy_setopt)>("curl_easy_setopt");
    va_list values;
    va_start(values, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(curl, option, va_arg(values, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = real(curl, option, va_arg(values, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = real(curl, option, va_arg(values, Callback));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = real(curl, option, va_arg(values, curl_off_t));
    } else {
        result = real(curl, option, va_arg(values, void*));
    }
    va_end(values);
    return result;
}

// Every item is answered through a pointer to where it goes.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    static const auto real = net::CurlLibrary::forwarded<decltype(&curl_easy_getinfo)>("curl_easy_getinfo");
    va_list values;
    va_start(values, info);
    void* answer = va_arg(values, void*);
    va_end(values);
    return real(curl, info, answer);
}

// What is shared (an int), the lock functions, or their data pointer.
CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
    static const auto real = net::CurlLibrary::forwarded<decltype(&curl_share_setopt)>("curl_share_setopt");
    va_list values;
    va_start(values, option);
    CURLSHcode result;
    switch (option) {
        case CURLSHOPT_SHARE:
        case CURLSHOPT_UNSHARE:
            result = real(share, option, va_arg(values, int));
            break;
        case CURLSHOPT_LOCKFUNC:
        case CURLSHOPT_UNLOCKFUNC:
            result = real(share, option, va_arg(values, Callback));
            break;
        default:
            result = real(share, option, va_arg(values, void*));
            break;
    }
    va_end(values);
    return result;
}

}  // extern "C"
