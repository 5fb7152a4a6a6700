/*
 * Carries out signed HTTP requests to the storage service through one libcurl handle kept for the
 * life of the object. perform() checks the request, sets every option anew, runs the transfer and
 * returns a Reply; libcurl calls back into a Transfer on perform()'s stack, which feeds the file,
 * collects headers and body, and reports progress. Failures come back as a text in the Reply. As
 * the handle is shared by all calls, an object must serve one request at a time.
 */
#include "cloud/ObjectStorageConnection.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/CurlLibrary.h"
#include "net/NetworkSettings.h"

namespace cloud {

namespace {

// Limits the handle to these schemes, whatever the endpoint's text says.
constexpr char kProtocols[] = "http,https";
// A transfer that moves less than a byte a second for this long has stalled.
constexpr long kStallSeconds = 60;
constexpr long kConnectTimeoutMs = 30000;
// Bytes read from the file and handed to the connection at a time.
constexpr long kUploadBuffer = 512 * 1024;

// Gives two lower-case digits per byte, the high half first: 0xAF becomes "af", and a SHA-256
// digest 64 characters.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// The state of one request, passed to the libcurl callbacks as their context pointer. It owns
// nothing: the pointers refer to perform()'s arguments and locals and to the connection's
// certificates, all of which outlast the transfer.
struct ObjectStorageConnection::Transfer {
    const Body* body = nullptr;
    int64_t position = 0;
    const Progress* progress = nullptr;
    Reply* reply = nullptr;
    const std::vector<std::shared_ptr<const net::TrustedCertificates>>* trusted = nullptr;

    static size_t onRead(char* buffer, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        // The body is a window of the file, from offset for length bytes. With length 1000 and
        // position 900, a request for 512 bytes reads 100, and the next one returns 0, which ends
        // the body.
        int64_t left = self->body->length - self->position;
        size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size * count)));
        if (want == 0) return 0;
        ssize_t got;
        do {
            // pread leaves the descriptor's own position alone, so several transfers can read
            // different windows of one descriptor. A read interrupted by a signal is repeated.
            got = ::pread(self->body->fd, buffer, want, self->body->offset + self->position);
        } while (got < 0 && errno == EINTR);
        // A file that shrank under us must not be sent short.
        if (got <= 0) return CURL_READFUNC_ABORT;
        self->position += got;
        return static_cast<size_t>(got);
    }

    static int onSeek(void* context, curl_off_t offset, int origin) {
        auto* self = static_cast<Transfer*>(context);
        if (origin != SEEK_SET || offset < 0 || offset > self->body->length) return CURL_SEEKFUNC_CANTSEEK;
        // libcurl seeks when it has to send the body again, for instance after a reused connection
        // turned out to be closed. The position counts from the start of the window, not of the
        // file.
        self->position = offset;
        return CURL_SEEKFUNC_OK;
    }

    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
        auto* self = static_cast<Transfer*>(context);
        // A progress function that returns false breaks off the transfer: any value but 0 makes
        // libcurl abort, and perform() then reports a transport error.
        if (self->progress && *self->progress && !(*self->progress)(sent)) return 1;
        return 0;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        const size_t length = size * count;
        // The check comes before the append, so the kept body never exceeds kMaxReplyBody; a body
        // of exactly that size still passes.
        if (self->reply->body.size() + length > kMaxReplyBody) {
            self->reply->bodyTooLong = true;
            return 0;  // ends the transfer
        }
        self->reply->body.append(data, length);
        return length;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        std::string line(data, size * count);
        // A status line starts a new block of headers. An interim reply such as 100 Continue comes
        // before the final one, and clearing here keeps its headers out of the result.
        if (line.rfind("HTTP/", 0) == 0) self->reply->headers.clear();
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Header names are case-insensitive, so they are stored in lower case: "ETag" has to
            // be looked up as "etag". A repeated header replaces the earlier value.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            auto first = value.find_first_not_of(" \t");
            auto last = value.find_last_not_of(" \t\r\n");
            value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
            self->reply->headers[name] = value;
        }
        return size * count;
    }

    static CURLcode onSslContext(CURL*, void* sslContext, void* context) {
        auto* self = static_cast<Transfer*>(context);
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
        for (const auto& set : *self->trusted) {
            // These certificates are added to the authorities libcurl has already loaded; they do
            // not replace them. The store takes its own reference to each.
            for (X509* certificate : set->certificates()) X509_STORE_add_cert(store, certificate);
        }
        // A certificate already in the cached store is not an error worth keeping.
        ERR_clear_error();
        return CURLE_OK;
    }
};

ObjectStorageConnection::ObjectStorageConnection(ObjectStorageCredentials credentials, bool httpsOnly)
    : credentials_(std::move(credentials)), httpsOnly_(httpsOnly) {
    // If the library cannot be loaded there is no handle, and perform() answers with the reason
    // kept here.
    if (net::CurlLibrary::load(&libraryFailure_)) easy_ = curl_easy_init();
    // Taken once, so a later change of the settings applies to connections made after it.
    trusted_ = net::NetworkSettings::shared().trustedCas();
}

ObjectStorageConnection::~ObjectStorageConnection() {
    if (easy_) curl_easy_cleanup(easy_);
}

ObjectStorageConnection::Reply ObjectStorageConnection::perform(const std::string& method,
                                                                const std::string& pathAndQuery,
                                                                const std::vector<std::string>& headers,
                                                                const Body& body, const Progress& progress) {
    Reply reply;
    if (!easy_) {
        reply.transportError = libraryFailure_.empty() ? "the HTTP library could not start" : libraryFailure_;
        return reply;
    }
    if (httpsOnly_ && credentials_.endpoint.rfind("https://", 0) != 0) {
        reply.transportError = "the storage endpoint is not HTTPS";
        return reply;
    }
    // A line break inside a value would end that header and begin another, so the whole request is
    // refused before anything is sent.
    if (std::any_of(headers.begin(), headers.end(), hasLineBreak) || hasLineBreak(pathAndQuery)) {
        reply.transportError = "a header value holds a line break";
        return reply;
    }

    Transfer transfer;
    transfer.body = &body;
    transfer.progress = &progress;
    transfer.reply = &reply;
    transfer.trusted = &trusted_;

    CURL* easy = easy_;
    // Clears the previous request's options, so that a HEAD does not leave its setting to the next
    // PUT. Open connections, the DNS cache and TLS sessions survive a reset, which is what makes
    // keeping the handle worthwhile.
    curl_easy_reset(easy);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::string url = credentials_.endpoint + pathAndQuery;
    // The form is provider, provider, region, service: for region eu-west-1 it reads
    // "aws:amz:eu-west-1:s3".
    const std::string sigv4 = "aws:amz:" + credentials_.region + ":s3";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols);
    // A redirect is returned to the caller with its 3xx status. The signature covers the host, so
    // the same request would not be valid at another one.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The trust of a connection object never changes, so the handle may keep the system store it loaded.
    if (!trusted_.empty()) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onSslContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &transfer);
    }
    curl_slist* connectTo = nullptr;
    // Each entry sends the connection for a host and port elsewhere, while the URL, the Host
    // header and the certificate check keep the original name.
    for (const auto& entry : net::NetworkSettings::shared().connectToEntries()) {
        connectTo = curl_slist_append(connectTo, entry.c_str());
    }
    if (connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // There is no limit on the total time, so a large upload may take as long as it needs while
    // bytes keep moving.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);

    curl_easy_setopt(easy, CURLOPT_AWS_SIGV4, sigv4.c_str());
    // With SigV4 on, the user name and password options carry the key id and the secret: libcurl
    // signs with them and does not send the secret.
    curl_easy_setopt(easy, CURLOPT_USERNAME, credentials_.accessKeyId.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, credentials_.secretAccessKey.c_str());

    // The descriptor decides which kind of body this is: 0 or more means the file window, a
    // negative one the text in memory.
    const bool fromFile = body.fd >= 0;
    curl_slist* headerList = nullptr;
    for (const auto& header : headers) headerList = curl_slist_append(headerList, header.c_str());
    // libcurl signs with the hash given in this header. A file is declared unsigned, which saves
    // reading it through once before sending; the signature then does not cover its bytes. A body
    // in memory is hashed, also when it is empty.
    const std::string payloadHash =
        "x-amz-content-sha256: " + (fromFile ? std::string("UNSIGNED-PAYLOAD") : sha256Hex(body.memory));
    headerList = curl_slist_append(headerList, payloadHash.c_str());
    std::string tokenHeader;
    if (!credentials_.sessionToken.empty()) {
        tokenHeader = "x-amz-security-token: " + credentials_.sessionToken;
        // The list keeps a copy of each text. The token has to be in place before the transfer
        // starts, so that the signature includes it.
        headerList = curl_slist_append(headerList, tokenHeader.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

    if (method == "PUT") {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        if (fromFile) {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
            // Announces the exact length in advance, so the body goes out with a Content-Length.
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.length));
            curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
        } else {
            reply.transportError = "a PUT needs a file body";
            curl_slist_free_all(headerList);
            curl_slist_free_all(connectTo);
            return reply;
        }
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // An explicit size keeps libcurl from measuring the text up to its first zero byte. It
        // does not copy the text, so `body` has to stay unchanged until the transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.memory.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.memory.c_str());
    } else if (method == "HEAD") {
        // Tells libcurl not to wait for a body, although the reply to a HEAD may state a
        // Content-Length.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // Progress calls are off by default; without this line the progress function would not run and
    // could not stop a transfer.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);

    CURLcode code = curl_easy_perform(easy);
    long requestSize = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
    // Stays false when the attempt failed before a request went out, for example while connecting.
    // When it is true and the transfer failed, the service may still have acted on the request.
    reply.requestSent = requestSize > 0;
    // An HTTP error such as 404 arrives here too: it is a completed transfer, with its status and
    // body for the caller to judge.
    if (code == CURLE_OK) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    } else if (reply.bodyTooLong) {
        // The transfer was ended by onBody, after the status had arrived. The status is kept, but
        // the cut-off body is dropped so that it is not parsed as a whole one.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
        reply.body.clear();
        reply.transportError = "the reply is longer than the protocol's documents";
    } else {
        reply.status = 0;
        // The buffer holds the more detailed text when libcurl wrote one; otherwise the general
        // text for the code is used.
        reply.transportError = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    }
    // The handle keeps no pointer into this call's lists once they are unset.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, nullptr);
    // The buffer is a local array, while the handle lives on after this call.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headerList);
    curl_slist_free_all(connectTo);
    return reply;
}

}  // namespace cloud
