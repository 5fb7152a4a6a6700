#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "support/LoopbackPlatform.h"
#include "support/S3VerifyingFront.h"

namespace testsupport {

// The replay upload's "sign" reply taught to a fake platform: GET "/live/qcloud/appSign" on
// the API host answers {"sign": "<text>"}, the text being the JSON object of the session
// credentials that `front` checks, for the storage account `accountId`.
class FakeStorageSignApi {
public:
    FakeStorageSignApi(LoopbackPlatform& platform, const S3VerifyingFront& front,
                       const S3VerifyingFront::Credentials& credentials, std::string accountId);

    // The sign text every reply carries.
    const std::string& signText() const { return state_->sign; }
    int signsIssued() const;

private:
    struct State {
        mutable std::mutex mutex;
        std::string sign;
        int issued = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
