#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "net/HeaderList.h"
#include "net/HttpMethod.h"
#include "net/JsonResponse.h"
#include "net/Parameters.h"

namespace net {

// The HTTP client with URL-encoded parameters, status validation and JSON
// replies. One object is a session: its configuration applies to every call
// made through it. Calls share the engine's kept-alive connections and TLS
// sessions, as the simple client's do: a call still has its own time-out, reply,
// redirects and cookies, and a connection whose reply ended badly is never used
// again. Replies are delivered on the main queue in one hand-over from the I/O
// thread; large ones are parsed on a thread of their own on the way.
class RequestClient : public std::enable_shared_from_this<RequestClient> {
public:
    struct Configuration {
        // The longest wait without data before a call fails as timed out,
        // connecting and the TLS set-up included.
        double requestTimeoutSeconds = 60;
        // A shorter limit for connecting alone; the request time-out bounds it anyway.
        double connectTimeoutSeconds = 60;
    };
    struct StatusRange {
        int first = 200;
        int last = 299;  // included
        bool contains(int status) const { return status >= first && status <= last; }
    };
    using Handler = std::function<void(const JsonResponse&)>;

    static std::shared_ptr<RequestClient> create();
    static std::shared_ptr<RequestClient> create(Configuration configuration);
    ~RequestClient();

    const Configuration& configuration() const { return configuration_; }

    // GET parameters go into the query string, POST and DELETE parameters into a
    // form-encoded body. A status outside `acceptable` fails without the body
    // being parsed; otherwise the body must be JSON (any top-level value).
    // Redirects are followed as the platform's URL loading does: http and https
    // only, at most ten hops, the Cookie and Authorization headers dropped when a
    // hop leaves the origin. Only a 3xx reply that is not followed (no Location,
    // too many hops, a target that is not http) is the answer. The handler runs
    // once, on the main queue.
    void requestJson(HttpMethod method, const std::string& url, const std::optional<Parameters>& parameters,
                     const HeaderMap& headers, StatusRange acceptable, Handler handler);
    // Answers a call that its caller refused to send: a reply with `error` and no
    // response, to handler once, later, on the main queue, as every reply comes.
    void refuse(HttpMethod method, const std::string& url, NetError error, Handler handler);

    // Ends every call of this session still in flight; their handlers get the cancelled error.
    void cancelAll();

private:
    explicit RequestClient(Configuration configuration) : configuration_(configuration) {}

    Configuration configuration_;
    std::mutex mutex_;
    std::set<uint64_t> inFlight_;
};

}  // namespace net
