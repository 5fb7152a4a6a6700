#include "foundation/FileWriter.h"

#include <cstdlib>

#include "foundation/Sandbox.h"

namespace foundation {

FileWriter& FileWriter::shared() {
    // Never destroyed: stores hand in writes until the very end. What is still
    // queued at exit is written by the exit handler below.
    static FileWriter* writer = [] {
        auto* w = new FileWriter();
        std::atexit([] { FileWriter::shared().flush(); });
        return w;
    }();
    return *writer;
}

FileWriter::FileWriter() : thread_([this] { run(); }) { thread_.detach(); }

void FileWriter::write(std::filesystem::path path, std::string bytes) {
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    write(std::move(path), [shared] { return *shared; });
}

void FileWriter::write(std::filesystem::path path, Producer produce) {
    {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = pending_.insert_or_assign(path, std::move(produce));
        if (inserted) order_.push_back(std::move(path));
    }
    workAvailable_.notify_one();
}

bool FileWriter::flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
    bool ok = !failed_;
    failed_ = false;
    return ok;
}

void FileWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return !order_.empty(); });
        std::filesystem::path path = std::move(order_.front());
        order_.pop_front();
        Producer produce = std::move(pending_.extract(path).mapped());
        busy_ = true;
        lock.unlock();
        bool ok = Sandbox::writeFileAtomically(path, produce());
        produce = nullptr;  // what it holds is let go outside the lock
        lock.lock();
        busy_ = false;
        if (!ok) failed_ = true;
        if (pending_.empty()) idle_.notify_all();
    }
}

}  // namespace foundation
