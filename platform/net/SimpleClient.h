#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/HttpMethod.h"
#include "net/NetError.h"
#include "net/SerialQueue.h"
#include "net/SimpleReply.h"
#include "net/SimpleRequest.h"

namespace net {

class HttpEngine;

// The second, simpler HTTP client. Every call returns at once and delivers
// exactly one reply on the client's own serial callback thread, never on the
// main thread; code that touches the interface hops to the main queue itself.
// Redirects are followed (up to ten, http and https only). Connections to an
// origin are kept alive for later calls; file parts are streamed from disk.
class SimpleClient {
public:
    using Handler = std::function<void(const SimpleReply&)>;
    struct Configuration {
        double requestTimeoutSeconds = 60;
        double connectTimeoutSeconds = 60;
    };
    struct FetchResult {
        std::optional<std::string> bytes;
        std::optional<NetError> error;
    };

    // On the process's HTTP engine.
    SimpleClient();
    explicit SimpleClient(Configuration configuration);
    // On the engine the caller was handed.
    explicit SimpleClient(HttpEngine& engine);
    SimpleClient(HttpEngine& engine, Configuration configuration);

    void get(SimpleRequest request, Handler handler);
    void post(SimpleRequest request, Handler handler);
    void httpDelete(SimpleRequest request, Handler handler);

    // Whether the caller runs on this client's callback thread.
    bool isCallbackThread() const { return queue_->isCurrent(); }
    // Blocks until every call made so far has had its reply handled (its handler has
    // returned), for an owner about to take away what the handlers use. Not on the callback
    // thread.
    void waitForHandledReplies();

    // Blocks until the body has arrived, for at most timeoutSeconds, and refuses
    // bodies over maxBytes and any address that is not http or https.
    static FetchResult fetch(const std::string& url, double timeoutSeconds, size_t maxBytes);

private:
    void send(HttpMethod method, SimpleRequest request, Handler handler);

    // The calls whose handlers have not returned yet.
    struct Unanswered {
        std::mutex mutex;
        std::condition_variable none;
        size_t count = 0;
    };

    HttpEngine& engine_;
    Configuration configuration_;
    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<Unanswered> unanswered_ = std::make_shared<Unanswered>();
};

}  // namespace net
