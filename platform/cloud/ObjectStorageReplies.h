#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cloud/ObjectStorageConnection.h"
#include "cloud/ObjectStorageResult.h"

namespace cloud {

// What the service's replies to the steps of an upload say. Each reader answers what its
// step needs from the reply, or the result that ends the upload. `step` names the step in
// the result's description ("storing the object", "storing part 2", ...).

// Whether the reply carries its step's success: a 2xx status with the whole body.
bool replySucceeded(const ObjectStorageConnection::Reply& reply);

// The result for a reply that does not carry its step's success: the transport's error, a
// body over the cap, or the service's status with the code and message of its error document.
ObjectStorageResult replyRefusal(const ObjectStorageConnection::Reply& reply, const std::string& step);

// A single PUT, or the check for an existing object: nothing when it succeeded.
std::optional<ObjectStorageResult> readStoreReply(const ObjectStorageConnection::Reply& reply, const std::string& step);

// The start of a multipart upload: its upload id.
std::variant<std::string, ObjectStorageResult> readStartReply(const ObjectStorageConnection::Reply& reply);

// One part: the ETag the completion must list for it.
std::variant<std::string, ObjectStorageResult> readPartReply(const ObjectStorageConnection::Reply& reply, int part);

// The completion: nothing when the object is stored. Some services answer a failed
// completion with status 200 and an error document.
std::optional<ObjectStorageResult> readCompleteReply(const ObjectStorageConnection::Reply& reply);

}  // namespace cloud
