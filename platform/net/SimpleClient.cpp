/*
 * Turns simple requests into engine transfers and hands the replies to callbacks. The three verb
 * methods go through send, which builds the URL, headers and body, counts the call as unanswered
 * and starts the transfer. The engine's completion only posts to the client's serial queue, where
 * the reply is built, the handler runs and the count drops again; waitForHandledReplies sleeps on
 * that count. The static fetch bypasses queue and count and blocks its caller on a future instead.
 */
#include "net/SimpleClient.h"

#include <openssl/rand.h>

#include <future>

#include "foundation/Url.h"
#include "net/HttpEngine.h"

namespace net {

namespace {

// Keeps the list's order and repeated names, so a=1 and a=2 give "a=1&a=2"; the map behind
// formEncode could hold just one of them.
std::string encodePairs(const NameValueList& pairs) {
    std::string text;
    for (const auto& [name, value] : pairs) {
        if (!text.empty()) text += '&';
        text += foundation::percentEncode(name, foundation::CharacterSet::formValueAllowed);
        text += '=';
        text += foundation::percentEncode(value, foundation::CharacterSet::formValueAllowed);
    }
    return text;
}

// Quotes and line breaks would end the Content-Disposition value early.
std::string dispositionValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

// Sixteen random bytes become 32 hex digits after a 16-character prefix, 48 characters in all. The
// bodies are not searched for the boundary; its randomness is what keeps it from turning up in
// them.
std::string randomBoundary() {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    static const char* digits = "0123456789abcdef";
    std::string text = "qvsite-boundary-";
    for (unsigned char b : bytes) {
        // High half first: the byte 0xAF gives "af".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The multipart body as pieces: file parts are read from disk as the body goes out.
StreamedBody multipartBody(const SimpleRequest& request, const std::string& boundary) {
    StreamedBody body;
    // Collects bytes until a file interrupts them, so neighbouring fields and in-memory parts
    // share one piece. One field and one file part make three pieces: text up to the file's
    // content, the file, and the closing text.
    std::string text;
    for (const auto& [name, value] : request.form) {
        text += "--" + boundary + "\r\n";
        text += "Content-Disposition: form-data; name=\"" + dispositionValue(name) + "\"\r\n\r\n";
        text += value + "\r\n";
    }
    for (const auto& part : request.parts) {
        text += "--" + boundary + "\r\n";
        text += "Content-Disposition: form-data; name=\"" + dispositionValue(part.name) + "\"; filename=\"" +
                dispositionValue(part.fileName) + "\"\r\n";
        if (part.contentType) text += "Content-Type: " + *part.contentType + "\r\n";
        text += "\r\n";
        if (part.filePath) {
            body.push_back(BodyPiece{std::move(text), std::nullopt});
            body.push_back(BodyPiece{{}, part.filePath});
            // A moved-from string has no specified content, so it is emptied before the next piece
            // is collected.
            text.clear();
        } else {
            text += part.data;
        }
        // After a file part this line break opens the next memory piece; the delimiter that
        // follows must start on a new line.
        text += "\r\n";
    }
    // The two trailing dashes mark the end of the whole body.
    text += "--" + boundary + "--\r\n";
    body.push_back(BodyPiece{std::move(text), std::nullopt});
    return body;
}

// Takes the result apart by moving, so the caller must not use it afterwards. A missing status
// becomes 0, which also rules out success.
SimpleReply makeReply(TransferResult&& result) {
    SimpleReply reply;
    reply.status = result.status.value_or(0);
    reply.headers = std::move(result.responseHeaders);
    reply.text = std::move(result.body);
    reply.error = std::move(result.error);
    reply.success = !reply.error && reply.status >= 200 && reply.status <= 299;
    // Parsed whatever the status, so a 404 with a JSON body still carries json. An empty body, as
    // with a 204, leaves it absent without turning success off.
    if (!reply.text.empty()) reply.json = foundation::Json::parse(reply.text);
    return reply;
}

}  // namespace

SimpleClient::SimpleClient() : SimpleClient(HttpEngine::shared(), Configuration()) {}

SimpleClient::SimpleClient(Configuration configuration) : SimpleClient(HttpEngine::shared(), configuration) {}

SimpleClient::SimpleClient(HttpEngine& engine) : SimpleClient(engine, Configuration()) {}

// The engine is held by reference and must outlive the client. Each client gets its own callback
// thread through its queue.
SimpleClient::SimpleClient(HttpEngine& engine, Configuration configuration)
    : engine_(engine), configuration_(configuration), queue_(std::make_shared<SerialQueue>()) {}

void SimpleClient::get(SimpleRequest request, Handler handler) {
    send(HttpMethod::GET, std::move(request), std::move(handler));
}

void SimpleClient::post(SimpleRequest request, Handler handler) {
    send(HttpMethod::POST, std::move(request), std::move(handler));
}

void SimpleClient::httpDelete(SimpleRequest request, Handler handler) {
    send(HttpMethod::DELETE, std::move(request), std::move(handler));
}

void SimpleClient::send(HttpMethod method, SimpleRequest request, Handler handler) {
    TransferRequest transfer;
    transfer.method = method;
    // A request can override just the idle limit; the connect limit is always the client's.
    transfer.idleTimeoutSeconds = request.idleTimeoutSeconds.value_or(configuration_.requestTimeoutSeconds);
    transfer.connectTimeoutSeconds = configuration_.connectTimeoutSeconds;
    transfer.url = request.url;
    if (!request.query.empty()) {
        // "/p?a=1" with the pair b=2 becomes "/p?a=1&b=2"; without a query of its own, "/p"
        // becomes "/p?b=2".
        transfer.url += transfer.url.find('?') == std::string::npos ? '?' : '&';
        transfer.url += encodePairs(request.query);
    }
    for (const auto& [name, value] : request.headers) {
        // The cookie list replaces a Cookie header given by the caller, so that two are not sent.
        if (!request.cookies.empty() && headerNameEquals(name, "Cookie")) continue;
        transfer.headers.emplace_back(name, value);
    }
    if (!request.cookies.empty()) {
        std::string cookie;
        for (const auto& [name, value] : request.cookies) {
            if (!cookie.empty()) cookie += "; ";
            cookie += name + "=" + value;
        }
        transfer.headers.emplace_back("Cookie", cookie);
    }

    // A Content-Type from the caller wins over the default for the body's kind.
    auto setContentType = [&](const std::string& type) {
        if (!findHeader(transfer.headers, "Content-Type")) transfer.headers.emplace_back("Content-Type", type);
    };
    if (!request.parts.empty()) {
        std::string boundary = randomBoundary();
        transfer.streamedBody = multipartBody(request, boundary);
        setContentType("multipart/form-data; boundary=" + boundary);
    } else if (request.json) {
        transfer.body = request.json->dump();
        setContentType("application/json");
    } else if (!request.form.empty()) {
        transfer.body = encodePairs(request.form);
        setContentType("application/x-www-form-urlencoded; charset=utf-8");
    }

    // The completion holds these shared pointers and not the client itself, as the reply may
    // arrive after the client is gone.
    auto queue = queue_;
    auto unanswered = unanswered_;
    {
        std::lock_guard lock(unanswered->mutex);
        // Counted before the transfer starts: a quick reply could otherwise lower the count before
        // it was raised.
        ++unanswered->count;
    }
    auto deliver = [queue, unanswered, handler = std::move(handler)](TransferResult result) mutable {
        // The reply is made (its body parsed) on the callback queue, not on the I/O thread.
        auto transferred = std::make_shared<TransferResult>(std::move(result));
        queue->post([transferred, unanswered, handler = std::move(handler)] {
            SimpleReply reply = makeReply(std::move(*transferred));
            if (handler) handler(reply);
            // Reached after the handler has returned, which is what a waiter relies on. With two
            // calls open, the first takes the count to 1 silently and the second to 0, waking the
            // waiters.
            std::lock_guard lock(unanswered->mutex);
            if (--unanswered->count == 0) unanswered->none.notify_all();
        });
    };
    engine_.start(std::move(transfer), std::move(deliver));
}

void SimpleClient::waitForHandledReplies() {
    // On the callback thread the running handler's own call is still counted, so waiting here
    // would never end.
    if (queue_->isCurrent()) return;
    std::unique_lock lock(unanswered_->mutex);
    // Calls started by other threads or by handlers during the wait are counted too and prolong
    // it.
    unanswered_->none.wait(lock, [this] { return unanswered_->count == 0; });
}

SimpleClient::FetchResult SimpleClient::fetch(const std::string& url, double timeoutSeconds, size_t maxBytes) {
    auto parsed = foundation::Url::parse(url);
    if (!parsed) return {std::nullopt, NetError::make(ErrorKind::badUrl)};
    if (!parsed->isHttp()) return {std::nullopt, NetError::make(ErrorKind::refusedProtocol)};
    // The engine's thread has to complete the transfer, so blocking it here would wait for itself.
    if (HttpEngine::shared().isEngineThread()) {
        return {std::nullopt, NetError::make(ErrorKind::other, "blocking fetch on the network thread")};
    }
    TransferRequest transfer;
    transfer.url = url;
    transfer.idleTimeoutSeconds = timeoutSeconds;
    transfer.connectTimeoutSeconds = timeoutSeconds;
    // The idle limit restarts whenever data moves; this one bounds the whole exchange, and with it
    // the wait on the future.
    transfer.totalTimeoutSeconds = timeoutSeconds;
    transfer.maxBodyBytes = maxBytes;
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<TransferResult>>();
    auto future = promise->get_future();
    HttpEngine::shared().start(std::move(transfer),
                               [promise](TransferResult result) { promise->set_value(std::move(result)); });
    TransferResult result = future.get();
    // A failed transfer yields its error alone; a partly received body is dropped.
    if (result.error) return {std::nullopt, std::move(result.error)};
    int status = result.status.value_or(0);
    if (status < 200 || status > 299) {
        return {std::nullopt, NetError::make(ErrorKind::unacceptableStatus, std::to_string(status))};
    }
    return {std::move(result.body), std::nullopt};
}

}  // namespace net
