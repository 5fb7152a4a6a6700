#include "cloud/ObjectStorageUpload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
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
           const ObjectStorageUpload::Progress& progress, const ObjectStorageCredentials& credentials,
           ObjectStorageConnection& connection, std::string path, int fd, int64_t size)
        : task_(task),
          options_(options),
          progress_(progress),
          credentials_(credentials),
          connection_(connection),
          path_(std::move(path)),
          fd_(fd),
          size_(size) {}

    ObjectStorageResult run() {
        auto result = store();
        if (result.code != ObjectStorageResult::kSuccess && cancelled()) result = cancelledResult();
        if (result.code == ObjectStorageResult::kSuccess) {
            result.sourceURL = connection_.endpoint() + path_;
            log("stored " + path_ + " (" + std::to_string(size_) + " bytes)");
        } else {
            log("upload of " + path_ + " failed: " + result.description);
        }
        return result;
    }

private:
    ObjectStorageResult store() {
        if (cancelled()) return cancelledResult();
        if (task_.insertOnly()) {
            auto head = perform(connection_, "HEAD", path_, {}, {});
            if (replySucceeded(head))
                return ObjectStorageResult::failure(ObjectStorageResult::kObjectExists, "the object already exists");
            if (head.status != 404 || head.bodyTooLong) return replyRefusal(head, "checking for the object");
        }
        return task_.multipart() ? multipart() : single();
    }

    static ObjectStorageResult cancelledResult() {
        return ObjectStorageResult::failure(ObjectStorageResult::kCancelled, "the upload was cancelled");
    }

    bool cancelled() const { return options_.cancelled && *options_.cancelled; }

    // Whether requests that may be broken off should end now: the task was cancelled, or a part failed for good.
    bool stopping() const { return cancelled() || partsStopped_; }

    std::vector<std::string> objectHeaders() const {
        std::vector<std::string> headers = {"Content-Type: video/mp4"};
        if (!task_.customAttribute().empty()) headers.push_back("x-amz-meta-attribute: " + task_.customAttribute());
        // Services that support conditional writes refuse to replace the object atomically.
        if (task_.insertOnly()) headers.push_back("If-None-Match: *");
        return headers;
    }

    // Sends a request, trying it again after passing faults. One that may be broken off ends as
    // soon as the upload is stopping; onSent hears how much of its body went out.
    ObjectStorageConnection::Reply perform(ObjectStorageConnection& connection, const std::string& method,
                                           const std::string& target, const std::vector<std::string>& headers,
                                           const ObjectStorageConnection::Body& body,
                                           const std::function<void(int64_t)>& onSent = {}, bool breakable = true) {
        ObjectStorageConnection::Progress watch;
        if (breakable || onSent) {
            watch = [this, &onSent, breakable](int64_t sent) {
                if (onSent && sent > 0) onSent(sent);
                return !(breakable && stopping());
            };
        }
        for (int attempt = 1;; ++attempt) {
            auto reply = connection.perform(method, target, headers, body, watch);
            // The query carries only the upload id and part number: nothing secret.
            log(method + " " + target + " -> " +
                (reply.status ? std::to_string(reply.status) : "no reply (" + reply.transportError + ")"));
            if (attempt == kAttempts || !isTransient(method, reply)) return reply;
            if (!pause(std::chrono::milliseconds(200 * attempt), breakable)) return reply;
        }
    }

    // Waits before another try; false, at once, when a request that may be broken off should stop.
    bool pause(std::chrono::milliseconds duration, bool breakable) const {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (!(breakable && stopping())) {
            auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return true;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kPauseSlice));
        }
        return false;
    }

    // Worth another try: a connection that failed, or the service's "try again" statuses. A POST
    // (start, completion) whose connection failed is sent again only if none of it went out, as
    // it may have taken effect. A reply too long to read is no passing fault of the connection.
    // A request this side broke off is not tried again.
    bool isTransient(const std::string& method, const ObjectStorageConnection::Reply& reply) const {
        if (reply.bodyTooLong) return false;
        if (reply.status == 0) return !stopping() && (method != "POST" || !reply.requestSent);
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
        auto reply = perform(connection_, "PUT", path_, objectHeaders(), fileRange(0, size_),
                             [this](int64_t sent) { report(sent); });
        if (auto refusal = readStoreReply(reply, "storing the object")) return *refusal;
        report(size_, true);
        return {};
    }

    ObjectStorageResult multipart() {
        int64_t partSize = std::max<int64_t>(options_.partSize, 1);
        partSize = std::max(partSize, (size_ + kMaxParts - 1) / kMaxParts);

        auto started = readStartReply(perform(connection_, "POST", path_ + "?uploads=", objectHeaders(), {}));
        if (auto* refusal = std::get_if<ObjectStorageResult>(&started)) return *refusal;
        const std::string uploadQuery = "uploadId=" + encodeQueryValue(std::get<std::string>(started));

        auto result = sendParts(partSize, uploadQuery);
        if (result.code != ObjectStorageResult::kSuccess) abort(uploadQuery);
        return result;
    }

    ObjectStorageResult sendParts(int64_t partSize, const std::string& uploadQuery) {
        // At least one part, so that an empty file still completes.
        const int parts = static_cast<int>(std::max<int64_t>(1, (size_ + partSize - 1) / partSize));
        etags_.assign(static_cast<size_t>(parts), "");
        partSent_.assign(static_cast<size_t>(parts), 0);
        nextPart_ = 1;

        // Each lane sends one part at a time on its own connection; this thread's lane reuses the
        // connection the upload was started on.
        const int lanes = std::min(ObjectStorageUpload::kPartsInFlight, parts);
        std::vector<std::thread> others;
        for (int lane = 1; lane < lanes; ++lane) {
            others.emplace_back([this, parts, partSize, &uploadQuery] {
                ObjectStorageConnection connection(credentials_, options_.httpsOnly);
                sendPartsOn(connection, parts, partSize, uploadQuery);
            });
        }
        sendPartsOn(connection_, parts, partSize, uploadQuery);
        for (auto& thread : others) thread.join();
        if (failure_) return *failure_;
        if (cancelled()) return cancelledResult();

        std::string manifest = "<CompleteMultipartUpload>";
        for (int part = 1; part <= parts; ++part) {
            manifest += "<Part><PartNumber>" + std::to_string(part) + "</PartNumber><ETag>" +
                        foundation::XmlText::escape(etags_[static_cast<size_t>(part - 1)]) + "</ETag></Part>";
        }
        manifest += "</CompleteMultipartUpload>";

        ObjectStorageConnection::Body body;
        body.memory = manifest;
        // Once sent, the completion may take effect: a cancel no longer breaks it off.
        auto completed =
            perform(connection_, "POST", path_ + "?" + uploadQuery, {"Content-Type: application/xml"}, body, {}, false);
        if (auto refusal = readCompleteReply(completed)) return *refusal;
        return {};
    }

    // Takes the next part to send until none is left or the upload is stopping.
    void sendPartsOn(ObjectStorageConnection& connection, int parts, int64_t partSize, const std::string& uploadQuery) {
        for (;;) {
            int part;
            {
                std::lock_guard lock(mutex_);
                if (stopping() || nextPart_ > parts) return;
                part = nextPart_++;
            }
            const int64_t offset = (part - 1) * partSize;
            const int64_t length = std::min(partSize, size_ - offset);
            auto reply = perform(connection, "PUT", path_ + "?partNumber=" + std::to_string(part) + "&" + uploadQuery,
                                 {}, fileRange(offset, length), [this, part](int64_t sent) { partSent(part, sent); });
            // Broken off: what stopped the upload is what it reports.
            if (stopping()) return;
            auto stored = readPartReply(reply, part);
            std::lock_guard lock(mutex_);
            if (auto* refusal = std::get_if<ObjectStorageResult>(&stored)) {
                if (!failure_) failure_ = *refusal;
                partsStopped_ = true;
                return;
            }
            etags_[static_cast<size_t>(part - 1)] = std::get<std::string>(stored);
            addSent(part, length, true);
        }
    }

    void partSent(int part, int64_t sent) {
        std::lock_guard lock(mutex_);
        addSent(part, sent, false);
    }

    // What the parts have sent, all together; a part sent again counts its bytes once.
    void addSent(int part, int64_t sent, bool force) {
        auto& counted = partSent_[static_cast<size_t>(part - 1)];
        if (sent > counted) {
            sentInParts_ += sent - counted;
            counted = sent;
        }
        report(sentInParts_, force);
    }

    void abort(const std::string& uploadQuery) {
        // Best effort, also after a cancel: the first failure is the one reported.
        perform(connection_, "DELETE", path_ + "?" + uploadQuery, {}, {}, {}, false);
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

    static constexpr std::chrono::milliseconds kPauseSlice{10};

    const ObjectStorageUploadTask& task_;
    const ObjectStorageUpload::Options& options_;
    const ObjectStorageUpload::Progress& progress_;
    const ObjectStorageCredentials& credentials_;
    ObjectStorageConnection& connection_;
    std::string path_;
    int fd_;
    int64_t size_;
    int64_t reported_ = 0;

    // The parts' shared state, between the lanes.
    std::mutex mutex_;
    int nextPart_ = 1;
    std::vector<std::string> etags_;
    std::vector<int64_t> partSent_;
    int64_t sentInParts_ = 0;
    std::optional<ObjectStorageResult> failure_;
    std::atomic<bool> partsStopped_{false};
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
    Runner runner(task, options, progress, *credentials, connection, *path, file.fd(),
                  static_cast<int64_t>(info.st_size));
    return runner.run();
}

}  // namespace cloud
