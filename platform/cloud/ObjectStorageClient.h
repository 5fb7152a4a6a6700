#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cloud/ObjectStorageResult.h"
#include "cloud/ObjectStorageUploadTask.h"

namespace cloud {

// The object-storage upload client: stores files in an S3-compatible service,
// with the credentials each task carries in its sign text. Tasks run one after
// another on the client's own thread (a multipart upload sends its parts side
// by side on threads of its own); progress and the result are delivered on the
// main queue. A task in flight keeps its client alive until its result has
// been handled.
class ObjectStorageClient : public std::enable_shared_from_this<ObjectStorageClient> {
public:
    // The result (absent only if the task could not even be queued) and the task it belongs to.
    using CompletionHandler = std::function<void(const std::optional<ObjectStorageResult>& result,
                                                 const std::shared_ptr<const ObjectStorageUploadTask>& context)>;
    // Bytes written in this step, in all, and expected in all (the file's size, never 0).
    using ProgressHandler =
        std::function<void(int64_t bytesWritten, int64_t totalBytesWritten, int64_t totalBytesExpected)>;

    static constexpr int64_t kDefaultPartSize = 8 * 1024 * 1024;

    // For the application's storage account (ten digits) and its region; fails
    // (nothing, with the reason) for any other account id or an empty region.
    static std::shared_ptr<ObjectStorageClient> create(const std::string& accountId, const std::string& region,
                                                       std::string* error = nullptr);
    ~ObjectStorageClient();
    ObjectStorageClient(const ObjectStorageClient&) = delete;
    ObjectStorageClient& operator=(const ObjectStorageClient&) = delete;

    const std::string& accountId() const { return accountId_; }
    const std::string& region() const { return region_; }

    // When on, an endpoint that is not HTTPS is refused.
    void setHttps(bool on) { https_ = on; }
    bool https() const { return https_; }

    // The clients' own console lines (never a secret or a signature); for all clients.
    static void setLogging(bool on);
    static bool logging();

    // Services take parts of at least 5 MiB, except the last.
    void setPartSize(int64_t bytes) { partSize_ = bytes; }
    int64_t partSize() const { return partSize_; }

    void setCompletionHandler(CompletionHandler handler);
    void setProgressHandler(ProgressHandler handler);

    // Queues the task. Every task ends in one call of the completion handler,
    // also one that cannot start (unsafe name, unusable sign text, missing file).
    void putTask(std::shared_ptr<ObjectStorageUploadTask> task);

    // Ends every task put so far with kCancelled: queued ones without a request, the running
    // one at once, breaking off its requests in flight (every part of a multipart upload) and
    // aborting the multipart upload it started. A completion already sent is let finish, as
    // it may have stored the object; its task ends as the service answers it.
    void cancelAll();

private:
    ObjectStorageClient(std::string accountId, std::string region);
    void run();

    struct Job {
        std::shared_ptr<ObjectStorageClient> owner;  // keeps the client alive while it runs
        std::shared_ptr<ObjectStorageUploadTask> task;
        CompletionHandler completion;
        ProgressHandler progress;
        int64_t partSize;
        bool https;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    std::string accountId_;
    std::string region_;
    std::atomic<bool> https_{false};
    std::atomic<int64_t> partSize_{kDefaultPartSize};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    CompletionHandler completion_;
    ProgressHandler progress_;
    std::shared_ptr<std::atomic<bool>> running_;  // the cancel switch of the task being carried out
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace cloud
