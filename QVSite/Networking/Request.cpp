#include "QVSite/Networking/Request.h"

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
    if (token) {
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
    manager->requestJson(HTTPMethod, URL, params, headers, {kFirstAcceptedStatus, kLastAcceptedStatus},
                         [self](const net::JsonResponse& response) { self->responseJSONHandler(response); });
}

void Request::handleJSONResponse(const net::JsonResponse& response) {
    std::optional<int> status = response.statusCode();
    if (response.value && status == 400) {
        foundation::Console::print("400");
        if (failure) {
            const foundation::Json msg = (*response.value)["msg"];
            failure(msg.isString() ? msg.string() : std::string("操作失败"));
        }
    } else if (response.value && status && *status >= 200 && *status <= 299) {
        if (completion) completion(*response.value);
    } else if (status == 429) {
        foundation::Console::print("429");
        if (failure) failure("操作太频繁");
    } else if (response.error) {
        if (failure) failure(response.error->description);
    } else {
        if (failure) failure("操作失败");
    }
}

}  // namespace QVSite::Networking
