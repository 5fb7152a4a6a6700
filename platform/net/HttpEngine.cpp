#include "net/HttpEngine.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cmath>

#include "foundation/CookieStorage.h"
#include "foundation/Url.h"
#include "net/NetworkSettings.h"

namespace net {

namespace {

constexpr int kMaxRedirects = 10;
constexpr const char* kProtocols = "http,https";

bool isHttpUrl(const std::string& text) {
    auto url = foundation::Url::parse(text);
    return url && url->isHttp();
}

// Header text that could end the header early or smuggle another one is refused.
bool isSafeHeader(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == ':') return false;
    }
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

std::string trim(std::string text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    return text.substr(start, end - start + 1);
}

NetError errorForCode(CURLcode code, bool tooLarge, const char* message) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return NetError::make(ErrorKind::cannotConnect);
        case CURLE_OPERATION_TIMEDOUT:
            return NetError::make(ErrorKind::timedOut);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return NetError::make(ErrorKind::tlsFailure);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return NetError::make(ErrorKind::refusedProtocol);
        case CURLE_URL_MALFORMAT:
            return NetError::make(ErrorKind::badUrl);
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return NetError::make(ErrorKind::connectionLost);
        case CURLE_WRITE_ERROR:
            if (tooLarge) return NetError::make(ErrorKind::tooLarge);
            break;
        default:
            break;
    }
    return NetError::make(ErrorKind::other, message && *message ? message : curl_easy_strerror(code));
}

}  // namespace

struct HttpEngine::Transfer {
    uint64_t id = 0;
    TransferRequest request;
    Completion completion;
    TransferResult result;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* connectTo = nullptr;
    std::vector<std::shared_ptr<const TrustedCertificates>> trusted;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    int hops = 0;
    bool tooLarge = false;

    ~Transfer() { release(); }

    void release() {
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        if (headerList) curl_slist_free_all(headerList);
        headerList = nullptr;
        if (connectTo) curl_slist_free_all(connectTo);
        connectTo = nullptr;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        size_t length = size * count;
        size_t limit = self->request.maxBodyBytes;
        if (limit && self->result.body.size() + length > limit) {
            self->tooLarge = true;
            return 0;
        }
        self->result.body.append(data, length);
        return length;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        size_t length = size * count;
        std::string line(data, length);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new reply begins (after 100 Continue or within a hop): keep only its headers.
            self->result.responseHeaders.clear();
            return length;
        }
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            self->result.responseHeaders.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
        return length;
    }

    static CURLcode onSslContext(CURL*, void* sslContext, void* context) {
        auto* self = static_cast<Transfer*>(context);
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
        for (const auto& set : self->trusted) {
            for (X509* certificate : set->certificates()) X509_STORE_add_cert(store, certificate);
        }
        return CURLE_OK;
    }
};

HttpEngine& HttpEngine::shared() {
    static HttpEngine engine;
    return engine;
}

HttpEngine::HttpEngine() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Made before the engine so that they outlive its thread at exit.
    NetworkSettings::shared();
    foundation::CookieStorage::shared();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
}

HttpEngine::~HttpEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    if (thread_.joinable()) thread_.join();
    for (auto& [id, transfer] : active_) {
        if (transfer->easy) curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
    }
    active_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}

bool HttpEngine::isEngineThread() const { return std::this_thread::get_id() == thread_.get_id(); }

uint64_t HttpEngine::start(TransferRequest request, Completion completion) {
    StartObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = startObserver_;
    }
    if (observer) observer(request);
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        transfer->id = id;
        commands_.push_back(Command{id, std::move(transfer)});
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    return id;
}

void HttpEngine::setStartObserver(StartObserver observer) {
    std::lock_guard lock(mutex_);
    startObserver_ = std::move(observer);
}

void HttpEngine::cancel(uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(Command{id, nullptr});
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpEngine::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        std::deque<Command> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            commands.swap(commands_);
        }
        for (auto& command : commands) {
            if (command.transfer) {
                begin(std::move(command.transfer));
            } else if (auto it = active_.find(command.id); it != active_.end()) {
                Transfer& transfer = *it->second;
                if (transfer.easy) curl_multi_remove_handle(multi, transfer.easy);
                transfer.result.error = NetError::make(ErrorKind::cancelled);
                complete(command.id);
            }
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* context = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &context);
            auto* transfer = static_cast<Transfer*>(context);
            CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, message->easy_handle);
            finishHop(*transfer, code);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

void HttpEngine::begin(std::unique_ptr<Transfer> transfer) {
    uint64_t id = transfer->id;
    Transfer& t = *transfer;
    active_[id] = std::move(transfer);
    t.result.method = t.request.method;
    t.result.url = t.request.url;
    for (const auto& [name, value] : t.request.headers) {
        if (!isSafeHeader(name, value)) {
            t.result.error = NetError::make(ErrorKind::refusedHeader, name);
            complete(id);
            return;
        }
    }
    if (!startHop(t)) complete(id);
}

bool HttpEngine::startHop(Transfer& t) {
    t.release();
    t.result.status.reset();
    t.result.responseHeaders.clear();
    t.result.body.clear();
    t.result.sentHeaders.clear();
    t.errorBuffer[0] = '\0';

    const std::string& url = t.result.url;
    auto parsed = foundation::Url::parse(url);
    if (!parsed) {
        t.result.error = NetError::make(ErrorKind::badUrl);
        return false;
    }
    if (!parsed->isHttp()) {
        t.result.error = NetError::make(ErrorKind::refusedProtocol);
        return false;
    }

    CURL* easy = curl_easy_init();
    t.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    // Redirects are followed here, hop by hop, so each hop gets its own cookies.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The store is changed per transfer below, so it must not be shared between them.
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    t.trusted = NetworkSettings::shared().trustedCas();
    if (!t.trusted.empty()) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onSslContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &t);
    }
    for (const auto& entry : NetworkSettings::shared().connectToEntries()) {
        t.connectTo = curl_slist_append(t.connectTo, entry.c_str());
    }
    if (t.connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, t.connectTo);

    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max(1.0, std::ceil(t.request.idleTimeoutSeconds))));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.request.connectTimeoutSeconds * 1000));
    if (t.request.totalTimeoutSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.request.totalTimeoutSeconds * 1000));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);

    switch (t.request.method) {
        case HttpMethod::GET:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::POST:
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            break;
        case HttpMethod::DELETE:
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
    }
    if (t.request.body && t.request.method != HttpMethod::GET) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.request.body->data());
    } else if (t.request.method == HttpMethod::POST) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    }

    HeaderList headers = t.request.headers;
    if (t.request.useCookieStorage && !findHeader(headers, "Cookie")) {
        std::string cookies = foundation::CookieStorage::shared().cookieHeaderForUrl(*parsed);
        if (!cookies.empty()) headers.emplace_back("Cookie", cookies);
    }
    for (const auto& [name, value] : headers) {
        // "Name;" is how an empty value is sent.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    // No "Expect: 100-continue" round trip.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);
    t.result.sentHeaders = std::move(headers);

    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        t.result.error = NetError::make(ErrorKind::other, "cannot start the transfer");
        return false;
    }
    return true;
}

void HttpEngine::finishHop(Transfer& t, int result) {
    auto code = static_cast<CURLcode>(result);
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) t.result.status = static_cast<int>(status);

    auto url = foundation::Url::parse(t.result.url);
    if (t.request.useCookieStorage && url) {
        auto setCookies = findHeaders(t.result.responseHeaders, "Set-Cookie");
        if (!setCookies.empty()) foundation::CookieStorage::shared().setCookiesFromResponseHeaders(setCookies, *url);
    }

    if (code != CURLE_OK) {
        t.result.error = errorForCode(code, t.tooLarge, t.errorBuffer);
        complete(t.id);
        return;
    }

    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    char* location = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    if (!t.request.followRedirects || !redirect || !location) {
        complete(t.id);
        return;
    }
    if (++t.hops > kMaxRedirects) {
        t.result.error = NetError::make(ErrorKind::tooManyRedirects);
        complete(t.id);
        return;
    }
    std::string next = location;
    if (!isHttpUrl(next)) {
        t.result.error = NetError::make(ErrorKind::refusedProtocol);
        complete(t.id);
        return;
    }
    // As browsers do: 303, and 301/302 after a POST, continue as a GET without the body.
    if (status == 303 || ((status == 301 || status == 302) && t.request.method == HttpMethod::POST)) {
        t.request.method = HttpMethod::GET;
        t.request.body.reset();
        std::erase_if(t.request.headers, [](const auto& h) {
            return headerNameEquals(h.first, "Content-Type") || headerNameEquals(h.first, "Content-Length");
        });
    }
    auto nextUrl = foundation::Url::parse(next);
    if (url && nextUrl &&
        (url->host() != nextUrl->host() || url->effectivePort() != nextUrl->effectivePort() ||
         url->scheme() != nextUrl->scheme())) {
        // Credentials the caller gave for one origin never travel to another.
        std::erase_if(t.request.headers, [](const auto& h) {
            return headerNameEquals(h.first, "Cookie") || headerNameEquals(h.first, "Authorization");
        });
    }
    t.result.method = t.request.method;
    t.result.url = next;
    if (!startHop(t)) complete(t.id);
}

void HttpEngine::complete(uint64_t id) {
    auto it = active_.find(id);
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    active_.erase(it);
    transfer->release();
    if (transfer->completion) transfer->completion(std::move(transfer->result));
}

}  // namespace net
