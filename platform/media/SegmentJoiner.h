#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/SegmentJoin.h"
#include "media/SegmentJoinerDelegate.h"

namespace media {

// Makes one MP4 file of several recorded segments, in order, on its own thread; reports
// progress, the finished file and failures to its delegate on the main queue. The joined
// file is written beside the first segment as "<first segment's name>_joined.mp4" (with a
// number when that name is taken) and stays there until its owner deletes it.
// Main thread only.
class SegmentJoiner {
public:
    SegmentJoiner();
    // Stops a running join and waits for its thread; no report follows.
    ~SegmentJoiner();
    SegmentJoiner(const SegmentJoiner&) = delete;
    SegmentJoiner& operator=(const SegmentJoiner&) = delete;

    // Held weakly: a delegate that has gone receives nothing.
    void setDelegate(std::weak_ptr<SegmentJoinerDelegate> delegate);

    // "file://" URLs or absolute paths. Keeps the listed files that exist, in order; refused
    // (false) while a join runs.
    bool setFileUrls(const std::vector<std::string>& urls);
    // The paths of the files a join will read.
    const std::vector<std::string>& filePaths() const { return paths_; }

    // Starts joining the listed files. Without files it reports the error at once (on the
    // queue); while a join runs it does nothing.
    void start();
    bool isRunning() const { return running_; }

private:
    struct Session;
    void finish();

    std::weak_ptr<SegmentJoinerDelegate> delegate_;
    std::vector<std::string> paths_;
    bool running_ = false;
    std::shared_ptr<Session> session_;
    std::thread thread_;
};

}  // namespace media
