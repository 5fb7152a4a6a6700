#include "QVSite/Networking/Request.h"

#include "QVSite/Site/AccessTokenCookie.h"
#include "foundation/Console.h"

namespace QVSite::Networking {

namespace {

constexpr int kFirstAcceptedStatus = 200;
// 400 is accepted so that its body is read for the server's "msg".
constexpr int kLastAcceptedStatus = 400;

}  // namespace

double Request::requestTimeoutSeconds = 20;

Request::Request(net::HttpMethod method, std::string URL, std::optional<Headers> headers,
                 std::optional<net::Parameters> params, std::optional<std::string> token, Completion completion,
                 Failure failure)
    : HTTPMethod(method),
      URL(std::move(URL)),
      headers(headers ? std::move(*headers) : Headers()),
      params(std::move(params)),
      completion(std::move(completion)),
      failure(std::move(failure)) {
    if (token && !AccessTokenCookie::isAcceptableToken(*token)) {
        // Sent as it stands it would name other cookies to the platform: send() refuses the call.
        tokenRefused_ = true;
    } else if (token) {
        // Header names are case-insensitive: any spelling of the caller's cookie goes.
        std::erase_if(this->headers, [](const auto& entry) { return net::headerNameEquals(entry.first, "Cookie"); });
        this->headers["Cookie"] = "access_token=" + *token;
    }
}

void Request::send() {
    net::RequestClient::Configuration configuration;
    configuration.requestTimeoutSeconds = requestTimeoutSeconds;
    manager = net::RequestClient::create(configuration);

    foundation::Console::print(URL);

    if (!responseJSONHandler) {
        // Bound to this object without owning it; the call in flight owns it.
        responseJSONHandler = [this](const net::JsonResponse& response) { handleJSONResponse(response); };
    }
    auto self = shared_from_this();
    auto answer = [self](const net::JsonResponse& response) { self->responseJSONHandler(response); };
    if (tokenRefused_) {
        foundation::Console::print("request: access token refused, it is not one cookie value");
        // Answered by the client, later on the main queue, like every other outcome.
        manager->refuse(HTTPMethod, URL, net::NetError::make(net::ErrorKind::refusedHeader, "Cookie"),
                        std::move(answer));
        return;
    }
    manager->requestJson(HTTPMethod, URL, params, headers, {kFirstAcceptedStatus, kLastAcceptedStatus},
                         std::move(answer));
}

Request::Outcome Request::outcome(const net::JsonResponse& response) {
    Outcome result;
    std::optional<int> status = response.statusCode();
    if (response.value && status == 400) {
        result.consoleLine = "400";
        const foundation::Json msg = (*response.value)["msg"];
        result.failedWith = msg.isString() ? msg.string() : std::string("操作失败");
    } else if (response.value && status && *status >= 200 && *status <= 299) {
        result.completedWith = *response.value;
    } else if (status == 429) {
        result.consoleLine = "429";
        result.failedWith = "操作太频繁";
    } else if (response.error) {
        result.failedWith = response.error->description;
    } else {
        result.failedWith = "操作失败";
    }
    return result;
}

void Request::handleJSONResponse(const net::JsonResponse& response) {
    Outcome result = outcome(response);
    if (result.consoleLine) foundation::Console::print(*result.consoleLine);
    if (result.completedWith) {
        if (completion) completion(*result.completedWith);
    } else if (failure) {
        failure(*result.failedWith);
    }
}

}  // namespace QVSite::Networking
