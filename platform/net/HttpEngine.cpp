#include "net/HttpEngine.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "foundation/CookieStorage.h"
#include "foundation/OpenSsl.h"
#include "foundation/Url.h"
#include "net/BodyReader.h"
#include "net/CurlLibrary.h"
#include "net/NetworkSettings.h"
#include "net/TrustStore.h"

namespace net {

namespace {

constexpr int kMaxRedirects = 10;
constexpr const char* kProtocols = "http,https";

// Statuses whose reply ends with its headers: bytes a server wrongly sends
// after them would be read as the next reply on the same connection.
bool isBodyless(long status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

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
    // Addresses are checked before libcurl sees them, so an unsupported
    // protocol here is a reply that is not HTTP (libcurl takes it for HTTP/0.9).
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
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return NetError::make(ErrorKind::malformedReply);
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

// One trusted set: its certificate store, and the TLS sessions and kept-alive
// connections made under it. A change of the set starts a new one, so nothing
// verified against the old set is resumed or reused afterwards.
struct HttpEngine::Trust {
    uint64_t generation = 0;
    X509_STORE* store = nullptr;
    CURLSH* share = nullptr;

    ~Trust() {
        if (share) curl_share_cleanup(share);
        if (store) X509_STORE_free(store);
    }
};

struct HttpEngine::Transfer {
    HttpEngine* engine = nullptr;
    uint64_t id = 0;
    TransferRequest request;
    Completion completion;
    TransferResult result;

    CURL* easy = nullptr;
    std::shared_ptr<Trust> trust;
    curl_slist* headerList = nullptr;
    curl_slist* connectTo = nullptr;
    BodyReader bodyReader;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    int hops = 0;
    bool tooLarge = false;
    bool readFailed = false;
    // The connection this hop's request went out on.
    int connectionFd = -1;
    uint64_t connectionId = 0;
    // A kept connection held stray bytes; the hop is sent again on a new one.
    bool staleConnection = false;
    bool freshRetry = false;

    ~Transfer() { release(); }

    void release() {
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        // After the handle, which may hold the share.
        trust.reset();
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

    static size_t onRead(char* buffer, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        size_t copied = 0;
        if (!self->bodyReader.read(buffer, size * count, &copied)) {
            self->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return copied;
    }

    static int onSeek(void* context, curl_off_t offset, int origin) {
        auto* self = static_cast<Transfer*>(context);
        if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
        return self->bodyReader.seek(static_cast<uint64_t>(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    }

    static CURLcode onSslContext(CURL*, void* sslContext, void* context) {
        auto* self = static_cast<Transfer*>(context);
        // Shared by reference: nothing is loaded per connection.
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), self->trust->store);
        return CURLE_OK;
    }

    static int onPrerequest(void* context, char*, char*, int, int localPort) {
        auto* self = static_cast<Transfer*>(context);
        return self->engine->connectionReady(*self, localPort);
    }

    static curl_socket_t onOpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
        auto* engine = static_cast<HttpEngine*>(context);
        int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0) return CURL_SOCKET_BAD;
        engine->connections_[fd] = Connection{engine->nextConnectionId_++, 0, 0};
        engine->connectionsOpened_++;
        return fd;
    }

    static int onCloseSocket(void* context, curl_socket_t fd) {
        auto* engine = static_cast<HttpEngine*>(context);
        engine->connections_.erase(fd);
        return ::close(fd);
    }
};

HttpEngine& HttpEngine::shared() {
    static HttpEngine engine;
    return engine;
}

HttpEngine::HttpEngine() {
    // Made before the engine so that they outlive its thread at exit.
    NetworkSettings::shared();
    foundation::CookieStorage::shared();
    // OpenSSL frees what it keeps for a thread when the thread ends, but only while it is
    // still set up. Where the program links it, something else may set it up to be torn
    // down at exit, perhaps before this engine's thread has ended; set up here first, as
    // OpenSsl sets it up, it is never torn down.
    foundation::OpenSsl::setUpIfLinked();
    // The thread opens libcurl once it is needed: the caller, often the program's start, goes on.
    thread_ = std::thread([this] { run(); });
}

HttpEngine::~HttpEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    for (auto& [id, transfer] : active_) {
        if (transfer->easy) curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
    }
    active_.clear();
    trust_.reset();
    // The library itself stays set up: other clients may still be using it.
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

bool HttpEngine::isEngineThread() const { return std::this_thread::get_id() == thread_.get_id(); }

HttpEngine::Stats HttpEngine::stats() const {
    Stats stats;
    // Ended first: a transfer counted as ended is always counted as started.
    stats.transfersEnded = transfersEnded_.load();
    stats.transfers = transfers_.load();
    stats.connectionsOpened = connectionsOpened_.load();
    stats.connectionsReused = connectionsReused_.load();
    stats.tlsHandshakes = tlsHandshakes_.load();
    stats.sessionsResumed = sessionsResumed_.load();
    stats.trustStoresBuilt = trustStoresBuilt_.load();
    return stats;
}

uint64_t HttpEngine::start(TransferRequest request, Completion completion) {
    StartObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = startObserver_;
    }
    if (observer) observer(request);
    auto transfer = std::make_unique<Transfer>();
    transfer->engine = this;
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        transfer->id = id;
        // Counted before the engine thread can see it, so it never ends uncounted.
        transfers_++;
        commands_.push_back(Command{id, std::move(transfer)});
    }
    wake();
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
    wake();
}

void HttpEngine::wake() {
    void* multi;
    {
        std::lock_guard lock(mutex_);
        multi = multi_;
    }
    // Before the library is open the thread looks at the commands anyway once it is.
    if (multi) {
        curl_multi_wakeup(static_cast<CURLM*>(multi));
    } else {
        commandsWaiting_.notify_one();
    }
}

void HttpEngine::prepare() {
    {
        std::lock_guard lock(mutex_);
        prepareAsked_ = true;
    }
    commandsWaiting_.notify_one();
}

void HttpEngine::run() {
    {
        std::unique_lock lock(mutex_);
        commandsWaiting_.wait(lock, [this] { return stopping_ || prepareAsked_ || !commands_.empty(); });
        if (stopping_) return;
    }
    std::string failure;
    // OpenSSL is set up as this program sets it up before libcurl, which needs it, would.
    CURLM* multi = foundation::OpenSsl::load(&failure) && CurlLibrary::load(&failure) ? curl_multi_init() : nullptr;
    {
        std::lock_guard lock(mutex_);
        multi_ = multi;
        if (!multi) libraryFailure_ = failure.empty() ? "cannot start libcurl" : failure;
    }
    for (;;) {
        std::deque<Command> commands;
        {
            std::unique_lock lock(mutex_);
            // Without the library there is nothing to poll: only commands to refuse.
            if (!multi) commandsWaiting_.wait(lock, [this] { return stopping_ || !commands_.empty(); });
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
        if (!multi) continue;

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

std::shared_ptr<HttpEngine::Trust> HttpEngine::currentTrust() {
    auto& settings = NetworkSettings::shared();
    if (trust_ && trust_->generation == settings.trustGeneration()) return trust_;
    auto snapshot = settings.trustSnapshot();
    auto trust = std::make_shared<Trust>();
    trust->generation = snapshot.generation;
    trust->store = TrustStore::build(snapshot.certificates);
    trust->share = curl_share_init();
    // Used from this thread only, so no lock functions.
    curl_share_setopt(trust->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(trust->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    trustStoresBuilt_++;
    // Transfers in flight keep the old one until they end.
    trust_ = std::move(trust);
    return trust_;
}

int HttpEngine::connectionReady(Transfer& t, int localPort) {
    auto found = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (!it->second.localPort) {
            sockaddr_storage local{};
            socklen_t length = sizeof local;
            if (::getsockname(it->first, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
                if (local.ss_family == AF_INET) {
                    it->second.localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
                } else if (local.ss_family == AF_INET6) {
                    it->second.localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
                }
            }
        }
        if (it->second.localPort == localPort) {
            found = it;
            break;
        }
    }
    if (found == connections_.end()) return CURL_PREREQFUNC_OK;
    int fd = found->first;
    Connection& connection = found->second;
    if (connection.requests > 0) {
        connectionsReused_++;
        // An idle connection has nothing to say: bytes waiting on it belong to
        // an earlier reply, and would be taken for the answer to this request.
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) > 0) {
            ::shutdown(fd, SHUT_RDWR);
            t.staleConnection = true;
            return CURL_PREREQFUNC_ABORT;
        }
    } else if (t.result.url.rfind("https:", 0) == 0) {
        tlsHandshakes_++;
        curl_tlssessioninfo* info = nullptr;
        if (curl_easy_getinfo(t.easy, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info &&
            info->backend == CURLSSLBACKEND_OPENSSL && info->internals &&
            SSL_session_reused(static_cast<SSL*>(info->internals))) {
            sessionsResumed_++;
        }
    }
    connection.requests++;
    t.connectionFd = fd;
    t.connectionId = connection.id;
    return CURL_PREREQFUNC_OK;
}

void HttpEngine::retire(const Transfer& t) {
    if (t.connectionFd < 0) return;
    auto it = connections_.find(t.connectionFd);
    // The same connection, not a later one that got the same descriptor.
    if (it == connections_.end() || it->second.id != t.connectionId) return;
    // libcurl finds it dead when it next looks, and closes it.
    ::shutdown(t.connectionFd, SHUT_RDWR);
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
    if (!multi_) {
        t.result.error = NetError::make(ErrorKind::other, libraryFailure_);
        complete(id);
        return;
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
    t.connectionFd = -1;
    t.connectionId = 0;
    t.staleConnection = false;
    t.readFailed = false;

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
    bool streamed = t.request.streamedBody && t.request.method != HttpMethod::GET;
    if (streamed) {
        std::string failedPath;
        if (!t.bodyReader.open(*t.request.streamedBody, &failedPath)) {
            t.result.error = NetError::make(ErrorKind::fileUnreadable, failedPath);
            return false;
        }
    }

    CURL* easy = curl_easy_init();
    t.easy = easy;
    t.trust = currentTrust();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    // Redirects are followed here, hop by hop, so each hop gets its own cookies.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SHARE, t.trust->share);
    if (t.freshRetry) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::onCloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onPrerequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
    // The engine answers for a connection as a whole: it retires one after a reply that
    // ended badly and takes bytes waiting on an idle one for a sign of trouble. That holds
    // where a connection carries one exchange at a time, not under HTTP/2, where a call
    // shares its connection with others under way.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Certificates are checked against the engine's one store, set per
    // connection below; libcurl loads no file of its own.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    // libcurl would otherwise keep the first store it saw and put it back over ours.
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &t);
    for (const auto& entry : NetworkSettings::shared().connectToEntries()) {
        t.connectTo = curl_slist_append(t.connectTo, entry.c_str());
    }
    if (t.connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, t.connectTo);

    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max(1.0, std::ceil(t.request.idleTimeoutSeconds))));
    // Connecting is waiting without data too.
    double connectSeconds = std::min(t.request.connectTimeoutSeconds, t.request.idleTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectSeconds * 1000));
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
    if (streamed) {
        if (t.request.method != HttpMethod::POST) curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.bodyReader.size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, &t);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
    } else if (t.request.body && t.request.method != HttpMethod::GET) {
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
    if (t.staleConnection && !t.freshRetry) {
        // Nothing went out on the stale connection: send this hop again on a new one.
        t.freshRetry = true;
        if (!startHop(t)) complete(t.id);
        return;
    }
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) t.result.status = static_cast<int>(status);
    if (isBodyless(status) || code != CURLE_OK) retire(t);

    auto url = foundation::Url::parse(t.result.url);
    if (t.request.useCookieStorage && url) {
        auto setCookies = findHeaders(t.result.responseHeaders, "Set-Cookie");
        if (!setCookies.empty()) foundation::CookieStorage::shared().setCookiesFromResponseHeaders(setCookies, *url);
    }

    if (code != CURLE_OK) {
        if (t.readFailed) {
            t.result.error = NetError::make(ErrorKind::fileUnreadable, t.bodyReader.failedPath());
        } else {
            t.result.error = errorForCode(code, t.tooLarge, t.errorBuffer);
        }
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
    std::string next = location;
    std::optional<NetError> refusal;
    if (t.hops + 1 > kMaxRedirects) {
        refusal = NetError::make(ErrorKind::tooManyRedirects);
    } else if (!isHttpUrl(next)) {
        refusal = NetError::make(ErrorKind::refusedProtocol);
    }
    if (refusal) {
        // The 3xx reply itself is the answer, or the hop's refusal is.
        if (!t.request.unfollowedRedirectIsAnswer) t.result.error = std::move(refusal);
        complete(t.id);
        return;
    }
    ++t.hops;
    // As browsers do: 303, and 301/302 after a POST, continue as a GET without the body.
    if (status == 303 || ((status == 301 || status == 302) && t.request.method == HttpMethod::POST)) {
        t.request.method = HttpMethod::GET;
        t.request.body.reset();
        t.request.streamedBody.reset();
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
    t.freshRetry = false;
    if (!startHop(t)) complete(t.id);
}

void HttpEngine::complete(uint64_t id) {
    auto it = active_.find(id);
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    active_.erase(it);
    transfer->release();
    if (transfer->completion) transfer->completion(std::move(transfer->result));
    transfersEnded_++;
}

}  // namespace net
