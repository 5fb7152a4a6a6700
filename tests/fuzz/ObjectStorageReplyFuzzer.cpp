// A storage service's reply to each step of an upload: the start of a multipart upload, a
// part, the completion and a single store, with the service's error documents among them.
// The first byte picks the status and whether the reply carries an ETag; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "cloud/ObjectStorageReplies.h"
#include "foundation/XmlText.h"

namespace {

using cloud::ObjectStorageResult;

// A failure always says so, and names its step.
void checkFailure(const ObjectStorageResult& result, const std::string& step) {
    if (result.code == ObjectStorageResult::kSuccess) __builtin_trap();
    if (result.description.rfind(step, 0) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr long statuses[] = {200, 204, 206, 400, 403, 404, 500, 503};
    cloud::ObjectStorageConnection::Reply reply;
    reply.status = statuses[data[0] % 8];
    reply.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 8) reply.headers["etag"] = "\"" + reply.body.substr(0, 34) + "\"";
    reply.bodyTooLong = (data[0] & 16) != 0;

    auto started = cloud::readStartReply(reply);
    if (auto* id = std::get_if<std::string>(&started)) {
        // An upload id is only taken from a whole, successful reply, and is never empty.
        if (id->empty() || !cloud::replySucceeded(reply)) __builtin_trap();
        // It goes into the completion's document, escaped.
        (void)foundation::XmlText::escape(*id);
    } else {
        checkFailure(std::get<ObjectStorageResult>(started), "starting the multipart upload");
    }

    auto part = cloud::readPartReply(reply, 7);
    if (auto* etag = std::get_if<std::string>(&part)) {
        if (etag->empty() || !cloud::replySucceeded(reply)) __builtin_trap();
        if (foundation::XmlText::escape(*etag).find_first_of("<>\"'") != std::string::npos) __builtin_trap();
    } else {
        checkFailure(std::get<ObjectStorageResult>(part), "storing part 7");
    }

    if (auto refused = cloud::readCompleteReply(reply)) {
        checkFailure(*refused, "completing the multipart upload");
    } else if (!cloud::replySucceeded(reply)) {
        __builtin_trap();
    }
    if (auto refused = cloud::readStoreReply(reply, "storing the object")) {
        checkFailure(*refused, "storing the object");
    }
    return 0;
}
