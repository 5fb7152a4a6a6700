/*
 * Decides from the status, headers and body of a reply whether an upload step succeeded, and pulls
 * out the upload id or ETag that later steps need. Each reader first tests for success and hands a
 * failed reply to one shared function, which builds the result with its code and description. The
 * functions keep no state, so lanes sending parts in parallel can call them on their own replies.
 */
#include "cloud/ObjectStorageReplies.h"

#include <utility>

#include "foundation/XmlText.h"

namespace cloud {

namespace {

// The text of the first <tag>...</tag> of a reply; the protocol's replies are flat enough for this.
std::optional<std::string> xmlElement(const std::string& xml, const std::string& tag) {
    // Matches the bare tag only; an opening tag with attributes is not found.
    auto open = xml.find("<" + tag + ">");
    if (open == std::string::npos) return std::nullopt;
    // Skips the name and its two brackets: in "<Code>NoSuchKey</Code>" open goes from 0 to 6,
    // close is 15, and the 9 characters between are the text.
    open += tag.size() + 2;
    auto close = xml.find("</" + tag + ">", open);
    if (close == std::string::npos) return std::nullopt;
    // Unescaped only after the cut, so an escaped "&lt;" in the text cannot be mistaken for a tag.
    return foundation::XmlText::unescape(xml.substr(open, close - open));
}

bool isErrorDocument(const std::string& body) { return body.find("<Error>") != std::string::npos; }

}  // namespace

bool replySucceeded(const ObjectStorageConnection::Reply& reply) {
    return !reply.bodyTooLong && reply.status >= 200 && reply.status < 300;
}

ObjectStorageResult replyRefusal(const ObjectStorageConnection::Reply& reply, const std::string& step) {
    // Comes before the status, since a reply cut off at the cap may still carry a 200.
    if (reply.bodyTooLong) {
        return ObjectStorageResult::failure(ObjectStorageResult::kMalformedReply,
                                            step + ": the reply is longer than " +
                                                std::to_string(ObjectStorageConnection::kMaxReplyBody / (1024 * 1024)) +
                                                " MiB");
    }
    if (reply.status == 0)
        return ObjectStorageResult::failure(ObjectStorageResult::kTransportFailed, step + ": " + reply.transportError);
    std::string description = step + ": HTTP " + std::to_string(reply.status);
    auto code = xmlElement(reply.body, "Code");
    auto message = xmlElement(reply.body, "Message");
    if (code) description += " " + *code;
    if (message) description += ": " + *message;
    // A 2xx gets here when the body is an error document. Its status must not become the code, as
    // a positive code means an HTTP refusal: a 404 gives 404, but a 200 with "<Error>" gives
    // kMalformedReply.
    return ObjectStorageResult::failure(reply.status >= 200 && reply.status < 300 ? ObjectStorageResult::kMalformedReply
                                                                                  : static_cast<int>(reply.status),
                                        description);
}

std::optional<ObjectStorageResult> readStoreReply(const ObjectStorageConnection::Reply& reply,
                                                  const std::string& step) {
    if (!replySucceeded(reply)) return replyRefusal(reply, step);
    return std::nullopt;
}

std::variant<std::string, ObjectStorageResult> readStartReply(const ObjectStorageConnection::Reply& reply) {
    const std::string step = "starting the multipart upload";
    if (!replySucceeded(reply) || isErrorDocument(reply.body)) return replyRefusal(reply, step);
    auto uploadId = xmlElement(reply.body, "UploadId");
    if (!uploadId || uploadId->empty()) {
        return ObjectStorageResult::failure(ObjectStorageResult::kMalformedReply,
                                            step + ": the reply has no upload id");
    }
    return *uploadId;
}

std::variant<std::string, ObjectStorageResult> readPartReply(const ObjectStorageConnection::Reply& reply, int part) {
    const std::string step = "storing part " + std::to_string(part);
    if (!replySucceeded(reply)) return replyRefusal(reply, step);
    // Reply header names are kept in lower case, so this one spelling finds the header however the
    // service wrote it. The value is returned unchanged, any quotes included; sendParts escapes it
    // for the manifest.
    auto etag = reply.headers.find("etag");
    if (etag == reply.headers.end() || etag->second.empty()) {
        return ObjectStorageResult::failure(ObjectStorageResult::kMalformedReply, step + ": the reply has no ETag");
    }
    return etag->second;
}

std::optional<ObjectStorageResult> readCompleteReply(const ObjectStorageConnection::Reply& reply) {
    // The body is searched even on a 2xx; going by the status alone would report an object as
    // stored when the completion had failed.
    if (!replySucceeded(reply) || isErrorDocument(reply.body)) {
        return replyRefusal(reply, "completing the multipart upload");
    }
    return std::nullopt;
}

}  // namespace cloud
