#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace foundation {

// Writes the stores' files on a thread of its own, so that a setting changed on
// the main thread never waits for the disk. Each write replaces its file
// atomically; when a path is written again before the first write started,
// only the newest content goes to disk. Everything handed in is written before
// the process exits.
//
// A store may hand in a producer instead of the bytes: it runs on the writer's
// thread, so turning a large document into text costs the caller nothing, and
// only the newest producer of a path ever runs.
class FileWriter {
public:
    static FileWriter& shared();

    using Producer = std::function<std::string()>;

    // Returns at once.
    void write(std::filesystem::path path, std::string bytes);
    void write(std::filesystem::path path, Producer produce);

    // Blocks until everything handed in so far is on disk; answers whether
    // every write since the previous flush succeeded.
    bool flush();

private:
    FileWriter();
    void run();

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable idle_;
    std::deque<std::filesystem::path> order_;
    std::map<std::filesystem::path, Producer> pending_;
    bool busy_ = false;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace foundation
