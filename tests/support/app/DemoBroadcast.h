#pragma once

#include <memory>
#include <string>

#include "support/LoopbackPlatform.h"
#include "support/RtmpServer.h"
#include "support/S3Server.h"
#include "support/S3VerifyingFront.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakeStorageSignApi.h"

namespace cloud {
class ObjectStorageClient;
}
namespace media {
class StreamingKit;
}
namespace ui {
class View;
}

namespace testsupport {

// A broadcast for the demo site's live rooms: a synthetic camera live on a local
// RTMP server and, once its opening seconds are recorded, their replay, stored in
// a local S3 server by the storage client as a finished broadcast's upload stores
// it and listed as a room of the same host. Broadcasts the app starts are
// pushed to the same RTMP server, and their recordings stored in the same place.
class DemoBroadcast {
public:
    // `live` lists the rooms; `room` is the live room this broadcast is the stream of.
    DemoBroadcast(LoopbackPlatform& platform, FakeLiveApi& live, FakeLiveApi::Room room);
    ~DemoBroadcast();
    DemoBroadcast(const DemoBroadcast&) = delete;
    DemoBroadcast& operator=(const DemoBroadcast&) = delete;

    // The seconds of the broadcast kept for the replay; its room lists this length.
    static constexpr double replaySeconds = 8;

    // Where the live room is played from.
    std::string pullUrl() const { return rtmp_.streamUrl(room_.streamName); }

    // Main thread. The replay's room is listed once its recording is stored.
    bool replayListed() const { return replayListed_; }
    // What went wrong on the way to the replay; empty while nothing did.
    const std::string& failure() const { return failure_; }

private:
    void watchRecording();
    void storeRecording();
    void fail(const std::string& what);

    FakeLiveApi& live_;
    FakeLiveApi::Room room_;
    RtmpServer rtmp_;
    S3Server s3_;
    S3VerifyingFront front_;
    FakeStorageSignApi signs_;
    std::string recording_;
    std::shared_ptr<ui::View> preview_;
    std::shared_ptr<media::StreamingKit> kit_;
    std::shared_ptr<cloud::ObjectStorageClient> storage_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool replayListed_ = false;
    std::string failure_;
};

}  // namespace testsupport
