/*
 * Checks the script text that PageCallback builds to hand an upload result back to a page. The
 * result is put between single quotes in a JavaScript call, so escaping must keep it one literal
 * whatever it contains. The first table tests the escaping alone; the second tests the finished
 * script, or its absence when the result is not a web address.
 */
#include <gtest/gtest.h>

#include "QVSite/Site/PageCallback.h"

using namespace QVSite;

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
};

class CallbackEscaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(CallbackEscaping, EscapesForAQuotedLiteral) {
    EXPECT_EQ(PageCallback::escapeStringLiteral(GetParam().text), GetParam().escaped) << GetParam().name;
}

const EscapeCase kEscapes[] = {
    {"plain address", "https://cdn.example/a.jpg", "https://cdn.example/a.jpg"},
    {"injection", "x');alert(document.cookie);('", "x\\');alert(document.cookie);(\\'"},
    {"backslash before a quote", "\\'", "\\\\\\'"},
    {"double quote", "say \"hi\"", "say \\\"hi\\\""},
    {"line breaks and tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
    {"other control characters", std::string("a\0b\x1f\x7f", 5), "a\\u0000b\\u001F\\u007F"},
    {"line and paragraph separators",
     "a\xE2\x80\xA8"
     "b\xE2\x80\xA9",
     "a\\u2028b\\u2029"},
    {"other text kept", "图片 ok", "图片 ok"},
    {"bytes that are not UTF-8", "a\xFF\xC3", "a\\uFFFD\\uFFFD"},
};

INSTANTIATE_TEST_SUITE_P(Table, CallbackEscaping, testing::ValuesIn(kEscapes));

struct UploadCase {
    const char* name;
    std::string result;
    std::optional<std::string> script;
};

class UploadCallbacks : public testing::TestWithParam<UploadCase> {};

TEST_P(UploadCallbacks, OnlyAnHttpAddressIsAResult) {
    EXPECT_EQ(PageCallback::uploadScript(PageCallback::pictureStep, GetParam().result), GetParam().script)
        << GetParam().name;
}

// An upload may answer with a server message instead of an address, and then no script is made.
// The http prefix alone is not enough, as httpfoo shows, and the scheme must be in lower case.
const UploadCase kUploads[] = {
    {"https address", "https://cdn.example/p.jpg",
     "window.qv_picture_operate_callback.picture_operate_callback('https://cdn.example/p.jpg');"},
    {"http address", "http://cdn.example/p.jpg",
     "window.qv_picture_operate_callback.picture_operate_callback('http://cdn.example/p.jpg');"},
    {"empty result", "", std::nullopt},
    {"server message", "上传失败", std::nullopt},
    {"http prefix but no URL", "httpfoo", std::nullopt},
    {"quote inside an address stays inside the literal", "https://cdn.example/a');x('.jpg",
     "window.qv_picture_operate_callback.picture_operate_callback('https://cdn.example/a\\');x(\\'.jpg');"},
    {"script scheme", "javascript:alert(1)", std::nullopt},
    {"upper-case scheme", "HTTPS://cdn.example/p.jpg", std::nullopt},
    {"address with a query", "https://cdn.example/p.jpg?a=1&b=2",
     "window.qv_picture_operate_callback.picture_operate_callback('https://cdn.example/p.jpg?a=1&b=2');"},
};

INSTANTIATE_TEST_SUITE_P(Table, UploadCallbacks, testing::ValuesIn(kUploads));

TEST(PageCallback, StepsNameTheirCallbacksAndLabels) {
    // The prefix ends inside an open quote; uploadScript adds the escaped address and then closes
    // the literal and the call.
    EXPECT_EQ(PageCallback::recordStep.prefix, "window.qv_record_callback.record_callback('");
    EXPECT_EQ(PageCallback::recordStep.failureText, "语音上传失败");
    EXPECT_EQ(PageCallback::videoStep.prefix, "window.qv_video_operate_callback.video_operate_callback('");
    EXPECT_EQ(PageCallback::videoStep.failureText, "图片上传失败");
    EXPECT_EQ(PageCallback::pictureStep.failureText, "图片上传失败");
}

}  // namespace
