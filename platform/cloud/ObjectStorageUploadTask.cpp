/*
 * Holds the data of one upload and turns its bucket, folder and object name into the request path.
 * The factory stores its arguments unchecked; the checks run when the path is asked for, so a task
 * with an unusable name can exist. Checking stops at the first name that fails, and its reason
 * goes out through the optional error string.
 */
#include "cloud/ObjectStorageUploadTask.h"

#include <algorithm>

#include "foundation/Url.h"

namespace cloud {

namespace {

// Returns false in every case, so a check can set its reason and fail in one statement. With a
// null error the text is dropped.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Lower-case letters, digits, "-" and ".", 3 to 63 long, starting and ending with a letter or digit.
bool isBucketName(const std::string& name) {
    // The length test must come first, as front() and back() are undefined on an empty string.
    if (name.size() < 3 || name.size() > 63) return false;
    auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // "my-bucket" passes, while "-bucket" and "bucket." stop here although their characters are
    // allowed further in.
    if (!plain(name.front()) || !plain(name.back())) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return plain(c) || c == '-' || c == '.'; });
}

bool isSegment(const std::string& segment, const char* what, std::string* error) {
    if (segment.empty()) return fail(error, std::string("the ") + what + " is empty");
    // Just these two exact names are refused; "..a" or "a.b" is an ordinary segment.
    if (segment == "." || segment == "..") return fail(error, std::string("the ") + what + " is \".\" or \"..\"");
    if (segment.find('/') != std::string::npos) return fail(error, std::string("the ") + what + " holds \"/\"");
    return true;
}

}  // namespace

// The constructor is private, so std::make_shared could not reach it. Multipart stays off until
// setMultipart turns it on.
std::shared_ptr<ObjectStorageUploadTask> ObjectStorageUploadTask::create(std::string filePath, std::string sign,
                                                                         std::string bucket, std::string objectName,
                                                                         std::string customAttribute,
                                                                         std::string folder, bool insertOnly) {
    std::shared_ptr<ObjectStorageUploadTask> task(new ObjectStorageUploadTask);
    task->filePath_ = std::move(filePath);
    task->sign_ = std::move(sign);
    task->bucket_ = std::move(bucket);
    task->objectName_ = std::move(objectName);
    task->customAttribute_ = std::move(customAttribute);
    task->folder_ = std::move(folder);
    task->insertOnly_ = insertOnly;
    return task;
}

std::optional<std::string> ObjectStorageUploadTask::encodedPath(std::string* error) const {
    if (!isBucketName(bucket_)) {
        fail(error, "the bucket name is not valid");
        return std::nullopt;
    }
    // The folder is checked first, so when both are bad the error names the folder.
    if (!isSegment(folder_, "folder", error) || !isSegment(objectName_, "object name", error)) return std::nullopt;
    using foundation::CharacterSet;
    // The separators are added after encoding, so they stay plain slashes. The bucket goes in as
    // it is: isBucketName has let through just letters, digits, "-" and ".", which need no
    // encoding in a URL path.
    return "/" + bucket_ + "/" + foundation::percentEncode(folder_, CharacterSet::formValueAllowed) + "/" +
           foundation::percentEncode(objectName_, CharacterSet::formValueAllowed);
}

}  // namespace cloud
