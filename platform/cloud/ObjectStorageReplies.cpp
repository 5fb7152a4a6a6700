#include "cloud/ObjectStorageReplies.h"

#include <string_view>
#include <utility>

namespace cloud {

namespace {

ObjectStorageResult failure(int code, std::string description) {
    ObjectStorageResult result;
    result.code = code;
    result.description = std::move(description);
    return result;
}

// One pass, so that a body full of entities costs no more than its length.
std::string xmlUnescape(const std::string& text) {
    static const std::pair<std::string_view, char> entities[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        if (text[at] == '&') {
            for (const auto& [entity, plain] : entities) {
                if (text.compare(at, entity.size(), entity) == 0) {
                    out += plain;
                    at += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

// The text of the first <tag>...</tag> of a reply; the protocol's replies are flat enough for this.
std::optional<std::string> xmlElement(const std::string& xml, const std::string& tag) {
    auto open = xml.find("<" + tag + ">");
    if (open == std::string::npos) return std::nullopt;
    open += tag.size() + 2;
    auto close = xml.find("</" + tag + ">", open);
    if (close == std::string::npos) return std::nullopt;
    return xmlUnescape(xml.substr(open, close - open));
}

bool isErrorDocument(const std::string& body) { return body.find("<Error>") != std::string::npos; }

}  // namespace

bool replySucceeded(const ObjectStorageConnection::Reply& reply) {
    return !reply.bodyTooLong && reply.status >= 200 && reply.status < 300;
}

ObjectStorageResult replyRefusal(const ObjectStorageConnection::Reply& reply, const std::string& step) {
    if (reply.bodyTooLong) {
        return failure(ObjectStorageResult::kMalformedReply,
                       step + ": the reply is longer than " +
                           std::to_string(ObjectStorageConnection::kMaxReplyBody / (1024 * 1024)) + " MiB");
    }
    if (reply.status == 0) return failure(ObjectStorageResult::kTransportFailed, step + ": " + reply.transportError);
    std::string description = step + ": HTTP " + std::to_string(reply.status);
    auto code = xmlElement(reply.body, "Code");
    auto message = xmlElement(reply.body, "Message");
    if (code) description += " " + *code;
    if (message) description += ": " + *message;
    return failure(reply.status >= 200 && reply.status < 300 ? ObjectStorageResult::kMalformedReply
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
        return failure(ObjectStorageResult::kMalformedReply, step + ": the reply has no upload id");
    }
    return *uploadId;
}

std::variant<std::string, ObjectStorageResult> readPartReply(const ObjectStorageConnection::Reply& reply, int part) {
    const std::string step = "storing part " + std::to_string(part);
    if (!replySucceeded(reply)) return replyRefusal(reply, step);
    auto etag = reply.headers.find("etag");
    if (etag == reply.headers.end() || etag->second.empty()) {
        return failure(ObjectStorageResult::kMalformedReply, step + ": the reply has no ETag");
    }
    return etag->second;
}

std::optional<ObjectStorageResult> readCompleteReply(const ObjectStorageConnection::Reply& reply) {
    if (!replySucceeded(reply) || isErrorDocument(reply.body)) {
        return replyRefusal(reply, "completing the multipart upload");
    }
    return std::nullopt;
}

std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace cloud
