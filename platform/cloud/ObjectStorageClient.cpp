/*
 * Queues upload tasks and carries them out one by one on a thread started by the first task.
 * putTask packs a task with the handlers and settings of that moment into a Job, run() hands it to
 * ObjectStorageUpload, and handlers are called through the main queue. The mutex guards the queue,
 * the handlers, the running job's cancel switch and the stop flag. Each Job holds a shared pointer
 * to its client, so the client must be owned by a shared_ptr, which create() sees to.
 */
#include "cloud/ObjectStorageClient.h"

#include <algorithm>

#include "cloud/ObjectStorageUpload.h"
#include "dispatch/MainQueue.h"

namespace cloud {

namespace {

std::atomic<bool>& loggingSwitch() {
    // A function-local static is built on first use, and its initialisation is thread-safe.
    static std::atomic<bool> on{false};
    return on;
}

}  // namespace

std::shared_ptr<ObjectStorageClient> ObjectStorageClient::create(const std::string& accountId,
                                                                 const std::string& region, std::string* error) {
    if (accountId.size() != 10 ||
        !std::all_of(accountId.begin(), accountId.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (error) *error = "the storage account id is not ten digits";
        return nullptr;
    }
    if (region.empty() || region.find_first_of(": \r\n") != std::string::npos) {
        if (error) *error = "the storage region is not usable";
        return nullptr;
    }
    // The constructor is private, so make_shared cannot be used here.
    return std::shared_ptr<ObjectStorageClient>(new ObjectStorageClient(accountId, region));
}

ObjectStorageClient::ObjectStorageClient(std::string accountId, std::string region)
    : accountId_(std::move(accountId)), region_(std::move(region)) {}

ObjectStorageClient::~ObjectStorageClient() {
    {
        // Setting the flag under the lock keeps the worker from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Never the client's own thread: a running job holds the client, and hands
    // that hold to the main queue before it lets go.
    if (thread_.joinable()) thread_.join();
}

void ObjectStorageClient::setLogging(bool on) { loggingSwitch() = on; }

bool ObjectStorageClient::logging() { return loggingSwitch(); }

void ObjectStorageClient::setCompletionHandler(CompletionHandler handler) {
    std::lock_guard lock(mutex_);
    // Jobs already queued keep the handler they copied, so a change applies to tasks put
    // afterwards.
    completion_ = std::move(handler);
}

void ObjectStorageClient::setProgressHandler(ProgressHandler handler) {
    std::lock_guard lock(mutex_);
    progress_ = std::move(handler);
}

void ObjectStorageClient::putTask(std::shared_ptr<ObjectStorageUploadTask> task) {
    std::lock_guard lock(mutex_);
    if (!task) {
        if (auto completion = completion_) {
            dispatch::MainQueue::shared().post([completion] {
                ObjectStorageResult result;
                result.code = ObjectStorageResult::kInvalidTask;
                result.description = "there is no upload task";
                completion(result, nullptr);
            });
        }
        return;
    }
    jobs_.push_back(Job{shared_from_this(), std::move(task), completion_, progress_, partSize_, https_,
                        std::make_shared<std::atomic<bool>>(false)});
    // The thread stays joinable until the destructor joins it, so it is started once; the lock
    // keeps two callers from both starting it.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void ObjectStorageClient::cancelAll() {
    std::deque<Job> queued;
    {
        std::lock_guard lock(mutex_);
        // Taking the queue and raising the running job's switch under one lock leaves no gap:
        // run() moves a job from the queue to running_ under the same lock. The running job still
        // reports its result through run().
        queued.swap(jobs_);
        if (running_) *running_ = true;
    }
    for (auto& job : queued) {
        // The owner travels with the closure, so the client outlives the handler call.
        dispatch::MainQueue::shared().post([owner = std::move(job.owner), task = std::move(job.task),
                                            completion = std::move(job.completion)] {
            if (completion) {
                completion(ObjectStorageResult::failure(ObjectStorageResult::kCancelled, "the upload was cancelled"),
                           task);
            }
        });
    }
}

void ObjectStorageClient::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // A queued job holds its client, so the destructor cannot have begun while one waits;
            // an empty queue here means stopping.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = job.cancelled;
        }
        ObjectStorageUpload::Options options;
        options.accountId = accountId_;
        options.defaultRegion = region_;
        options.httpsOnly = job.https;
        options.partSize = job.partSize;
        options.logging = logging();
        options.cancelled = job.cancelled;
        int64_t lastWritten = 0;
        auto progress = [&](int64_t written, int64_t expected) {
            if (!job.progress) return;
            // Turns running totals into steps: totals of 100 and then 250 are reported as steps of
            // 100 and 150.
            int64_t step = written - lastWritten;
            lastWritten = written;
            dispatch::MainQueue::shared().post(
                [handler = job.progress, step, written, expected] { handler(step, written, expected); });
        };
        ObjectStorageResult result = ObjectStorageUpload::run(*job.task, options, progress);
        {
            std::lock_guard lock(mutex_);
            // From here a cancelAll() no longer reaches this job, whose result is already settled.
            running_.reset();
        }
        // The client is released on the main thread, after its handler has run.
        dispatch::MainQueue::shared().post([owner = std::move(job.owner), task = std::move(job.task),
                                            completion = std::move(job.completion), result = std::move(result)] {
            if (completion) completion(result, task);
        });
    }
}

}  // namespace cloud
