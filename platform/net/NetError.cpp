/*
 * Turns an error kind into its shown text through a constant table, whose row decides whether the
 * caller's detail goes between the text and its ending or is dropped.
 */
#include "net/NetError.h"

namespace net {

namespace {

struct Wording {
    ErrorKind kind;
    const char* text;
    // Whether the detail follows the text.
    bool withDetail;
    // Used only when withDetail is true; otherwise make leaves it out.
    const char* end;
};

// The wording of every failure the clients report.
constexpr Wording kWordings[] = {
    {ErrorKind::cannotConnect, "未能连接到服务器。", false, ""},
    {ErrorKind::timedOut, "请求超时。", false, ""},
    {ErrorKind::cancelled, "已取消", false, ""},
    {ErrorKind::unacceptableStatus, "服务器返回了无效的状态码：", true, "。"},
    {ErrorKind::notJson, "未能读取数据，因为它的格式不正确：", true, ""},
    {ErrorKind::tlsFailure, "发生了 SSL 错误，无法建立与该服务器的安全连接。", false, ""},
    {ErrorKind::refusedHeader, "请求头含有换行或非法字符，未发送：", true, ""},
    {ErrorKind::refusedProtocol, "不支持的网址。", false, ""},
    {ErrorKind::badUrl, "网址无效。", false, ""},
    {ErrorKind::connectionLost, "网络连接已中断。", false, ""},
    {ErrorKind::malformedReply, "服务器的响应格式不正确。", false, ""},
    {ErrorKind::tooManyRedirects, "重定向次数过多。", false, ""},
    {ErrorKind::tooLarge, "数据超过了大小上限。", false, ""},
    {ErrorKind::fileUnreadable, "无法读取文件：", true, ""},
    {ErrorKind::other, "网络错误：", true, ""},
};

}  // namespace

NetError NetError::make(ErrorKind kind, std::string_view detail) {
    for (const auto& wording : kWordings) {
        if (wording.kind != kind) continue;
        std::string text = wording.text;
        // For unacceptableStatus, detail "404" gives "服务器返回了无效的状态码：404。"; for timedOut the same
        // detail is ignored.
        if (wording.withDetail) {
            text.append(detail);
            text += wording.end;
        }
        return NetError{kind, std::move(text)};
    }
    // Reached only by a kind without a row, which no current enumerator is; the bare detail then
    // becomes the description.
    return NetError{kind, std::string(detail)};
}

}  // namespace net
