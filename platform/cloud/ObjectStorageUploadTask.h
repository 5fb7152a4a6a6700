#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

// One file to store: where it is, the credentials text ("sign") to store it
// with, and where it goes: bucket, folder and object name. The object's key is
// "folder/objectName"; each of the two is one path segment, percent-encoded,
// so that no name reaches outside its folder.
class ObjectStorageUploadTask {
public:
    static std::shared_ptr<ObjectStorageUploadTask> create(std::string filePath, std::string sign, std::string bucket,
                                                           std::string objectName, std::string customAttribute,
                                                           std::string folder, bool insertOnly);

    const std::string& filePath() const { return filePath_; }
    const std::string& sign() const { return sign_; }
    const std::string& bucket() const { return bucket_; }
    const std::string& objectName() const { return objectName_; }
    // Stored with the object as the metadata header "x-amz-meta-attribute" when not empty.
    const std::string& customAttribute() const { return customAttribute_; }
    const std::string& folder() const { return folder_; }
    // When on, an existing object is never replaced.
    bool insertOnly() const { return insertOnly_; }

    // Multipart upload: the file goes in parts of the client's part size.
    bool multipart() const { return multipart_; }
    void setMultipart(bool multipart) { multipart_ = multipart; }

    // "/bucket/folder/name" as sent, percent-encoded; nothing, with the reason,
    // when the bucket is not a valid bucket name or folder or name is not one
    // plain path segment (empty, ".", "..", or holding "/").
    std::optional<std::string> encodedPath(std::string* error = nullptr) const;

private:
    ObjectStorageUploadTask() = default;

    std::string filePath_;
    std::string sign_;
    std::string bucket_;
    std::string objectName_;
    std::string customAttribute_;
    std::string folder_;
    bool insertOnly_ = false;
    bool multipart_ = false;
};

}  // namespace cloud
