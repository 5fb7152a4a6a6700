#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QVSite {

// The scripts that hand a result back to the page: a page function called with
// one single-quoted argument. The argument is always written as an escaped
// JavaScript string literal, so no text from a server or a page can end the
// literal and run as script.
class PageCallback {
public:
    // What an upload reports to the page: the call's opening text, up to and
    // including the quote, and the label flashed when there is no file address.
    struct UploadStep {
        std::string_view prefix;
        std::string_view failureText;
    };
    static constexpr UploadStep recordStep{"window.qv_record_callback.record_callback('", "语音上传失败"};
    static constexpr UploadStep videoStep{"window.qv_video_operate_callback.video_operate_callback('", "图片上传失败"};
    static constexpr UploadStep pictureStep{"window.qv_picture_operate_callback.picture_operate_callback('",
                                            "图片上传失败"};

    // The text escaped for the inside of a single- or double-quoted JavaScript
    // string literal: quotes, backslash, control characters, U+2028 and U+2029;
    // bytes that are not UTF-8 become U+FFFD.
    static std::string escapeStringLiteral(std::string_view text);

    // step.prefix, the escaped result and "');" when the result is an http(s)
    // URL written with a lower-case scheme (the uploaded file's address); none otherwise.
    static std::optional<std::string> uploadScript(const UploadStep& step, std::string_view result);
};

}  // namespace QVSite
