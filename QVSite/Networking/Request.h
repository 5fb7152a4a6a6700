#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Json.h"
#include "net/HttpMethod.h"
#include "net/JsonResponse.h"
#include "net/Parameters.h"
#include "net/RequestClient.h"

namespace QVSite::Networking {

// Base of the platform API calls. Build one, call send() once and drop it: it
// keeps itself alive until its reply has been handled, and then calls exactly
// one of its closures on the main queue (or none when that closure is empty).
class Request : public std::enable_shared_from_this<Request> {
public:
    using Completion = std::function<void(const foundation::Json&)>;
    using Failure = std::function<void(const std::string&)>;
    using Headers = std::map<std::string, std::string>;

    net::HttpMethod HTTPMethod = net::HttpMethod::GET;
    std::string URL;
    Headers headers;
    std::optional<net::Parameters> params;
    Completion completion;
    Failure failure;
    std::shared_ptr<net::RequestClient> manager;
    std::function<void(const net::JsonResponse&)> responseJSONHandler;

    Request() = default;
    // A token becomes the one "Cookie" header "access_token=<token>", replacing the caller's. A
    // token that is not one acceptable cookie value is never sent: the call fails with the
    // client's refused-header error.
    Request(net::HttpMethod method, std::string URL, std::optional<Headers> headers,
            std::optional<net::Parameters> params, std::optional<std::string> token, Completion completion,
            Failure failure);
    virtual ~Request() = default;

    // Starts the call and returns at once. The request must be owned by a std::shared_ptr.
    virtual void send();

    // What a reply comes to: the JSON for the completion, or the text for the failure (exactly
    // one of the two), and the console line written first, if any.
    struct Outcome {
        std::optional<foundation::Json> completedWith;
        std::optional<std::string> failedWith;
        std::optional<std::string> consoleLine;
    };
    // The reply rules: a JSON 400 fails with its "msg" text (else "操作失败"), JSON with a 2xx
    // status completes, 429 fails with "操作太频繁", a transport error fails with its
    // description, anything else fails with "操作失败". Needs no network.
    static Outcome outcome(const net::JsonResponse& response);

    // Called with the client's reply record on the main queue.
    void handleJSONResponse(const net::JsonResponse& response);

    // The longest wait for data of a reply; tests shorten it.
    static double requestTimeoutSeconds;

private:
    bool tokenRefused_ = false;
};

}  // namespace QVSite::Networking
