#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The application configuration API's remote settings, taught to a fake
// platform: "/app/config/ad/<site id>", "/app/config/notice/<site id>" and
// "/app/config/loading/<site id>" on the production and test API hosts, and the
// pictures the records name (advertisement, notice, loading GIF) on the web host. An unknown site id gets 404 and any
// method but GET 405, as the platform answers.
class FakeAppConfigApi {
public:
    enum class Setting { ad, notice, loading };

    // Serves due records for siteId (an advertisement and a notice open from an
    // hour ago to an hour from now, a type-1 loading record naming gifUrl()) and
    // a small animated GIF.
    explicit FakeAppConfigApi(LoopbackPlatform& platform, std::string siteId = "10001");

    // The replies from now on (any thread).
    void setRecord(Setting setting, const nlohmann::json& record);
    void setReply(Setting setting, int status, std::string body, std::string contentType = "application/json");
    // What the GIF's URL serves; it counts its downloads.
    void setGif(std::string bytes, int status = 200);

    // Requests that reached a route so far.
    size_t requestCount(Setting setting) const;
    size_t gifDownloads() const;

    static std::string path(Setting setting, const std::string& siteId);
    // "https://" + the web host + the GIF's path.
    static std::string gifUrl();
    static const char* gifPath() { return "/static/app/loading/spinner.gif"; }
    // The default records' pictures: PNGs, orange for the advertisement, teal for the notice.
    static std::string adImageUrl();
    static std::string noticeImageUrl();
    static std::string adLink();
    static std::string noticeLink();

    // Records as the platform writes them; times in milliseconds since 1970.
    static nlohmann::json adRecord(double startMs, double endMs, const std::string& adUrl, const std::string& adLink);
    static nlohmann::json noticeRecord(double startMs, double endMs, const std::string& noticeUrl,
                                       const std::string& noticeLink, int noticeType);
    static nlohmann::json loadingRecord(int type, const std::string& pic, double width, double height);
    // Now, in milliseconds since 1970, by the wall clock.
    static double nowMs();
    // A real animated GIF: two 8 x 6 frames, red then blue.
    static std::string sampleGif();

private:
    struct State {
        mutable std::mutex mutex;
        FakeReply replies[3];
        size_t counts[3] = {0, 0, 0};
        FakeReply gif;
        size_t gifCount = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
