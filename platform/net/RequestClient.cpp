#include "net/RequestClient.h"

#include "dispatch/MainQueue.h"
#include "net/HttpEngine.h"
#include "net/SerialQueue.h"

namespace net {

namespace {

JsonResponse makeResponse(TransferResult&& result, RequestClient::StatusRange acceptable) {
    JsonResponse reply;
    reply.request = {result.method, result.url, std::move(result.sentHeaders)};
    // A reply that broke off still tells its status.
    if (result.status) reply.response = JsonResponse::Response{*result.status, std::move(result.responseHeaders)};
    reply.data = std::move(result.body);
    if (result.error) {
        reply.error = std::move(result.error);
        return reply;
    }
    int status = result.status.value_or(0);
    if (!acceptable.contains(status)) {
        reply.error = NetError::make(ErrorKind::unacceptableStatus, std::to_string(status));
        return reply;
    }
    std::string reason;
    if (reply.data.empty()) {
        reply.error = NetError::make(ErrorKind::notJson, "empty body");
    } else if (auto json = foundation::Json::parse(reply.data, &reason)) {
        reply.value = std::move(json);
    } else {
        reply.error = NetError::make(ErrorKind::notJson, reason);
    }
    return reply;
}

// A body up to this size is parsed on the main queue, in the block that delivers it. The
// parser takes about 10 microseconds a kilobyte, so that costs the main thread no more than
// waking another thread would cost the call.
constexpr size_t kMainQueueParseLimit = 4 * 1024;

// Larger replies are parsed here: off the I/O thread and off the main thread.
SerialQueue& parseQueue() {
    // Never destroyed: the engine thread may still hand it replies at exit.
    static SerialQueue* queue = new SerialQueue();
    return *queue;
}

// On the main queue. The handler is released right after it ran, so whatever it holds is let go.
void deliver(const JsonResponse& reply, RequestClient::Handler handler) {
    auto call = std::move(handler);
    if (call) call(reply);
}

}  // namespace

std::shared_ptr<RequestClient> RequestClient::create() { return create(Configuration()); }

std::shared_ptr<RequestClient> RequestClient::create(Configuration configuration) {
    return std::shared_ptr<RequestClient>(new RequestClient(configuration));
}

RequestClient::~RequestClient() = default;

void RequestClient::requestJson(HttpMethod method, const std::string& url, const std::optional<Parameters>& parameters,
                                const HeaderMap& headers, StatusRange acceptable, Handler handler) {
    TransferRequest request;
    request.method = method;
    request.url = url;
    request.unfollowedRedirectIsAnswer = true;
    request.idleTimeoutSeconds = configuration_.requestTimeoutSeconds;
    request.connectTimeoutSeconds = configuration_.connectTimeoutSeconds;
    for (const auto& [name, value] : headers) request.headers.emplace_back(name, value);

    std::string encoded = parameters ? formEncode(*parameters) : std::string();
    if (method == HttpMethod::GET) {
        if (!encoded.empty()) {
            // Appended after an existing query, before any fragment.
            size_t hash = request.url.find('#');
            std::string fragment = hash == std::string::npos ? "" : request.url.substr(hash);
            if (hash != std::string::npos) request.url.erase(hash);
            request.url += request.url.find('?') == std::string::npos ? '?' : '&';
            request.url += encoded + fragment;
        }
    } else if (parameters) {
        request.body = encoded;
        if (!findHeader(request.headers, "Content-Type")) {
            request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        }
    }

    std::weak_ptr<RequestClient> weakSelf = weak_from_this();
    auto id = std::make_shared<uint64_t>(0);
    std::lock_guard lock(mutex_);
    *id = HttpEngine::shared().start(
        std::move(request), [weakSelf, id, acceptable, handler = std::move(handler)](TransferResult result) mutable {
            if (auto self = weakSelf.lock()) {
                std::lock_guard lock(self->mutex_);
                self->inFlight_.erase(*id);
            }
            auto transferred = std::make_shared<TransferResult>(std::move(result));
            if (transferred->body.size() <= kMainQueueParseLimit) {
                // One hand-over: the engine's thread straight to the main queue.
                dispatch::MainQueue::shared().post(
                    [transferred, acceptable, handler = std::move(handler)]() mutable {
                        deliver(makeResponse(std::move(*transferred), acceptable), std::move(handler));
                    });
                return;
            }
            parseQueue().post([transferred, acceptable, handler = std::move(handler)]() mutable {
                auto reply = std::make_shared<JsonResponse>(makeResponse(std::move(*transferred), acceptable));
                dispatch::MainQueue::shared().post([reply, handler = std::move(handler)]() mutable {
                    deliver(*reply, std::move(handler));
                });
            });
        });
    inFlight_.insert(*id);
}

void RequestClient::refuse(HttpMethod method, const std::string& url, NetError error, Handler handler) {
    JsonResponse reply;
    reply.request = {method, url, {}};
    reply.error = std::move(error);
    dispatch::MainQueue::shared().post([reply = std::move(reply), handler = std::move(handler)]() mutable {
        deliver(reply, std::move(handler));
    });
}

void RequestClient::cancelAll() {
    std::set<uint64_t> ids;
    {
        std::lock_guard lock(mutex_);
        ids.swap(inFlight_);
    }
    for (uint64_t id : ids) HttpEngine::shared().cancel(id);
}

}  // namespace net
