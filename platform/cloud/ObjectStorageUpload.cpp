#include "cloud/ObjectStorageUpload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "cloud/ObjectStorageConnection.h"
#include "cloud/ObjectStorageCredentials.h"
#include "cloud/ObjectStorageReplies.h"
#include "foundation/Console.h"
#include "foundation/Url.h"
#include "foundation/XmlText.h"

namespace cloud {

namespace {

// The protocol allows at most this many parts; a larger file gets larger parts.
constexpr int64_t kMaxParts = 10000;
// Tries of one request, as the service's own clients make them.
constexpr int kAttempts = 3;

std::string encodeQueryValue(const std::string& value) {
    return foundation::percentEncode(value, foundation::CharacterSet::formValueAllowed);
}

class FileHandle {
public:
    explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

class Runner {
public:
    Runner(const ObjectStorageUploadTask& task, const ObjectStorageUpload::Options& options,
           const ObjectStorageUpload::Progress& progress, ObjectStorageConnection& connection, std::string path, int fd,
           int64_t size)
        : task_(task),
          options_(options),
          progress_(progress),
          connection_(connection),
          path_(std::move(path)),
          fd_(fd),
          size_(size) {}

    ObjectStorageResult run() {
        if (task_.insertOnly()) {
            auto head = perform("HEAD", path_, {}, {});
            if (replySucceeded(head))
                return ObjectStorageResult::failure(ObjectStorageResult::kObjectExists, "the object already exists");
            if (head.status != 404 || head.bodyTooLong) return replyRefusal(head, "checking for the object");
        }
        auto result = task_.multipart() ? multipart() : single();
        if (result.code == ObjectStorageResult::kSuccess) {
            result.sourceURL = connection_.endpoint() + path_;
            log("stored " + path_ + " (" + std::to_string(size_) + " bytes)");
        } else {
            log("upload of " + path_ + " failed: " + result.description);
        }
        return result;
    }

private:
    std::vector<std::string> objectHeaders() const {
        std::vector<std::string> headers = {"Content-Type: video/mp4"};
        if (!task_.customAttribute().empty()) headers.push_back("x-amz-meta-attribute: " + task_.customAttribute());
        // Services that support conditional writes refuse to replace the object atomically.
        if (task_.insertOnly()) headers.push_back("If-None-Match: *");
        return headers;
    }

    ObjectStorageConnection::Reply perform(const std::string& method, const std::string& target,
                                           const std::vector<std::string>& headers,
                                           const ObjectStorageConnection::Body& body, int64_t sentBefore = 0) {
        ObjectStorageConnection::Progress onSent;
        if (body.fd >= 0) {
            onSent = [this, sentBefore](int64_t sent) {
                report(sentBefore + sent);
                return true;
            };
        }
        for (int attempt = 1;; ++attempt) {
            auto reply = connection_.perform(method, target, headers, body, onSent);
            // The query carries only the upload id and part number: nothing secret.
            log(method + " " + target + " -> " +
                (reply.status ? std::to_string(reply.status) : "no reply (" + reply.transportError + ")"));
            if (attempt == kAttempts || !isTransient(method, reply)) return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        }
    }

    // Worth another try: a connection that failed, or the service's "try again" statuses. A POST
    // (start, completion) whose connection failed is sent again only if none of it went out, as
    // it may have taken effect. A reply too long to read is no passing fault of the connection.
    static bool isTransient(const std::string& method, const ObjectStorageConnection::Reply& reply) {
        if (reply.bodyTooLong) return false;
        if (reply.status == 0) return method != "POST" || !reply.requestSent;
        return reply.status == 500 || reply.status == 503;
    }

    ObjectStorageConnection::Body fileRange(int64_t offset, int64_t length) const {
        ObjectStorageConnection::Body body;
        body.fd = fd_;
        body.offset = offset;
        body.length = length;
        return body;
    }

    ObjectStorageResult single() {
        auto reply = perform("PUT", path_, objectHeaders(), fileRange(0, size_));
        if (auto refusal = readStoreReply(reply, "storing the object")) return *refusal;
        report(size_, true);
        return {};
    }

    ObjectStorageResult multipart() {
        int64_t partSize = std::max<int64_t>(options_.partSize, 1);
        partSize = std::max(partSize, (size_ + kMaxParts - 1) / kMaxParts);

        auto started = readStartReply(perform("POST", path_ + "?uploads=", objectHeaders(), {}));
        if (auto* refusal = std::get_if<ObjectStorageResult>(&started)) return *refusal;
        const std::string uploadQuery = "uploadId=" + encodeQueryValue(std::get<std::string>(started));

        auto result = sendParts(partSize, uploadQuery);
        if (result.code != ObjectStorageResult::kSuccess) abort(uploadQuery);
        return result;
    }

    ObjectStorageResult sendParts(int64_t partSize, const std::string& uploadQuery) {
        std::string manifest = "<CompleteMultipartUpload>";
        int64_t offset = 0;
        int part = 1;
        // At least one part, so that an empty file still completes.
        do {
            int64_t length = std::min(partSize, size_ - offset);
            auto reply = perform("PUT", path_ + "?partNumber=" + std::to_string(part) + "&" + uploadQuery, {},
                                 fileRange(offset, length), offset);
            auto stored = readPartReply(reply, part);
            if (auto* refusal = std::get_if<ObjectStorageResult>(&stored)) return *refusal;
            manifest += "<Part><PartNumber>" + std::to_string(part) + "</PartNumber><ETag>" +
                        foundation::XmlText::escape(std::get<std::string>(stored)) + "</ETag></Part>";
            offset += length;
            report(offset, true);
            ++part;
        } while (offset < size_);
        manifest += "</CompleteMultipartUpload>";

        ObjectStorageConnection::Body body;
        body.memory = manifest;
        auto completed = perform("POST", path_ + "?" + uploadQuery, {"Content-Type: application/xml"}, body);
        if (auto refusal = readCompleteReply(completed)) return *refusal;
        return {};
    }

    void abort(const std::string& uploadQuery) {
        // Best effort: the first failure is the one reported.
        perform("DELETE", path_ + "?" + uploadQuery, {}, {});
    }

    // Not every buffer: a report for each 64 KiB, and one at the end of each part.
    void report(int64_t written, bool force = false) {
        if (written <= reported_ || size_ <= 0) return;
        if (!force && written - reported_ < 64 * 1024) return;
        reported_ = written;
        if (progress_) progress_(written, size_);
    }

    void log(const std::string& line) const {
        if (options_.logging) foundation::Console::print("object storage: " + line);
    }

    const ObjectStorageUploadTask& task_;
    const ObjectStorageUpload::Options& options_;
    const ObjectStorageUpload::Progress& progress_;
    ObjectStorageConnection& connection_;
    std::string path_;
    int fd_;
    int64_t size_;
    int64_t reported_ = 0;
};

}  // namespace

ObjectStorageResult ObjectStorageUpload::run(const ObjectStorageUploadTask& task, const Options& options,
                                             const Progress& progress) {
    std::string error;
    auto path = task.encodedPath(&error);
    if (!path) return ObjectStorageResult::failure(ObjectStorageResult::kInvalidTask, error);
    auto credentials = ObjectStorageCredentials::parse(task.sign(), options.defaultRegion, &error);
    if (!credentials) return ObjectStorageResult::failure(ObjectStorageResult::kInvalidSignature, error);
    if (!credentials->accountId.empty() && credentials->accountId != options.accountId) {
        return ObjectStorageResult::failure(ObjectStorageResult::kInvalidSignature,
                                            "the storage signature is for another account");
    }
    if (options.httpsOnly && credentials->endpoint.rfind("https://", 0) != 0) {
        return ObjectStorageResult::failure(ObjectStorageResult::kInvalidSignature,
                                            "the storage endpoint is not HTTPS");
    }
    if (task.filePath().empty())
        return ObjectStorageResult::failure(ObjectStorageResult::kInvalidTask, "there is no file to upload");

    FileHandle file(task.filePath());
    struct stat info {};
    if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0) {
        return ObjectStorageResult::failure(ObjectStorageResult::kFileUnreadable,
                                            "cannot read " + task.filePath() + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return ObjectStorageResult::failure(ObjectStorageResult::kFileUnreadable,
                                            "cannot read " + task.filePath() + ": not a file");
    }
    ObjectStorageConnection connection(*credentials, options.httpsOnly);
    Runner runner(task, options, progress, connection, *path, file.fd(), static_cast<int64_t>(info.st_size));
    return runner.run();
}

}  // namespace cloud
