/*
 * Answers the app's requests for its advertisement, notice and loading settings, and serves the
 * pictures those settings point to. The constructor fills a shared State with default replies and
 * registers routes whose handlers copy the current settings or GIF reply out under the State's
 * mutex. The setters swap that reply, so a change shows from the next request on. The handlers
 * hold the State by shared pointer, so it stays alive as long as the routes do.
 */
#include "support/app/FakeAppConfigApi.h"

#include <gif_lib.h>

#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

#include "QVSite/App/Hosts.h"
#include "support/app/DemoPictures.h"
#include "ui/graphics/Color.h"

namespace testsupport {

namespace {

// The enum value is the position in State's replies and counts, which hold three entries; another
// setting needs larger arrays and a case in path().
int indexOf(FakeAppConfigApi::Setting setting) { return static_cast<int>(setting); }

// Write callback for giflib: UserData is the string given to EGifOpen. Returning the full length
// reports success, as giflib takes a shorter count for a failed write.
int appendGifBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

std::string webUrl(const std::string& path) { return "https://" + std::string(QVSite::Hosts::webHost) + path; }

FakeReply jsonReply(const nlohmann::json& body) {
    FakeReply reply;
    reply.body = body.dump();
    return reply;
}

}  // namespace

FakeAppConfigApi::FakeAppConfigApi(LoopbackPlatform& platform, std::string siteId) {
    // Read once, so both records share the same window: 3600e3 ms is one hour to either side. The
    // window does not move, so a longer run needs setRecord with new times.
    const double now = nowMs();
    state_->replies[indexOf(Setting::ad)] = jsonReply(adRecord(now - 3600e3, now + 3600e3, adImageUrl(), adLink()));
    state_->replies[indexOf(Setting::notice)] =
        jsonReply(noticeRecord(now - 3600e3, now + 3600e3, noticeImageUrl(), noticeLink(), 2));
    state_->replies[indexOf(Setting::loading)] = jsonReply(loadingRecord(1, gifUrl(), 200, 100));
    state_->gif.body = sampleGif();
    state_->gif.contentType = "image/gif";

    for (Setting setting : {Setting::ad, Setting::notice, Setting::loading}) {
        const int index = indexOf(setting);
        // An empty id leaves the bare prefix, for example "/app/config/ad/", to which the site id
        // is appended for each route.
        std::string prefix = path(setting, "");
        for (const char* host : {QVSite::Hosts::apiHost, QVSite::Hosts::testApiHost}) {
            // Only the site's own id is routed; the platform answers 404 for any other.
            auto handler = [state = state_, index](const CapturedRequest&, FakeReply& reply) {
                // Counting and copying under one lock keeps them consistent with a setter running
                // on another thread.
                std::lock_guard lock(state->mutex);
                ++state->counts[index];
                reply = state->replies[index];
            };
            platform.route(host, "GET", prefix + siteId, handler);
            // These replies bypass the handler above, so requestCount() counts GETs only.
            for (const char* method : {"POST", "PUT", "DELETE"}) {
                platform.reply(host, method, prefix + siteId, 405, R"({"msg":"method not allowed"})");
            }
        }
    }
    // Drawn on their colour, which also fills a margin round each.
    for (auto [url, body] : {std::pair{adImageUrl(), DemoPictures::launchAd(ui::Color::fromRGB(0xFF8C00))},
                             std::pair{noticeImageUrl(), DemoPictures::notice(ui::Color::fromRGB(0x009688))}}) {
        FakeReply picture;
        picture.body = body;
        picture.contentType = "image/png";
        platform.route(QVSite::Hosts::webHost, "GET", url.substr(url.find('/', 8)),
                       [picture](const CapturedRequest&, FakeReply& reply) { reply = picture; });
    }
    platform.route(QVSite::Hosts::webHost, "GET", gifPath(),
                   [state = state_](const CapturedRequest&, FakeReply& reply) {
                       std::lock_guard lock(state->mutex);
                       ++state->gifCount;
                       reply = state->gif;
                   });
}

// Replaces the whole reply, so a status or content type left by setReply is gone as well.
void FakeAppConfigApi::setRecord(Setting setting, const nlohmann::json& record) {
    std::lock_guard lock(state_->mutex);
    state_->replies[indexOf(setting)] = jsonReply(record);
}

// The body is sent unparsed, so a test can serve malformed JSON or an error page.
void FakeAppConfigApi::setReply(Setting setting, int status, std::string body, std::string contentType) {
    std::lock_guard lock(state_->mutex);
    FakeReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    state_->replies[indexOf(setting)] = std::move(reply);
}

// The content type stays the "image/gif" set by the constructor, whatever the bytes or status.
void FakeAppConfigApi::setGif(std::string bytes, int status) {
    std::lock_guard lock(state_->mutex);
    state_->gif.status = status;
    state_->gif.body = std::move(bytes);
}

// Includes GETs that were answered with an error status set through setReply.
size_t FakeAppConfigApi::requestCount(Setting setting) const {
    std::lock_guard lock(state_->mutex);
    return state_->counts[indexOf(setting)];
}

size_t FakeAppConfigApi::gifDownloads() const {
    std::lock_guard lock(state_->mutex);
    return state_->gifCount;
}

std::string FakeAppConfigApi::path(Setting setting, const std::string& siteId) {
    switch (setting) {
        case Setting::ad:
            return "/app/config/ad/" + siteId;
        case Setting::notice:
            return "/app/config/notice/" + siteId;
        case Setting::loading:
            return "/app/config/loading/" + siteId;
    }
    return {};
}

std::string FakeAppConfigApi::adImageUrl() { return webUrl("/static/app/ad/launch.png"); }
std::string FakeAppConfigApi::noticeImageUrl() { return webUrl("/static/app/notice/sale.png"); }
std::string FakeAppConfigApi::adLink() { return webUrl("/promo/spring"); }
std::string FakeAppConfigApi::noticeLink() { return webUrl("/notice/sale"); }

std::string FakeAppConfigApi::gifUrl() { return webUrl(gifPath()); }

nlohmann::json FakeAppConfigApi::adRecord(double startMs, double endMs, const std::string& adUrl,
                                          const std::string& adLink) {
    return {{"id", 31}, {"start_time", startMs}, {"end_time", endMs}, {"ad_url", adUrl}, {"ad_link", adLink}};
}

nlohmann::json FakeAppConfigApi::noticeRecord(double startMs, double endMs, const std::string& noticeUrl,
                                              const std::string& noticeLink, int noticeType) {
    return {{"id", 57},
            {"start_time", startMs},
            {"end_time", endMs},
            {"notice_url", noticeUrl},
            {"notice_link", noticeLink},
            {"notice_type", noticeType}};
}

nlohmann::json FakeAppConfigApi::loadingRecord(int type, const std::string& pic, double width, double height) {
    return {{"type", type}, {"pic", pic}, {"width", width}, {"height", height}};
}

double FakeAppConfigApi::nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// Encodes in memory, in the order the format needs: screen descriptor, then for each frame its
// control extension, image descriptor and rows, then the trailer. Throws when giflib reports an
// error.
std::string FakeAppConfigApi::sampleGif() {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGifBytes, &error);
    if (!gif) throw std::runtime_error("cannot start a GIF");
    auto check = [&](int rc) {
        if (rc == GIF_ERROR) throw std::runtime_error("cannot encode a GIF");
    };
    // Graphics control extensions belong to GIF89a, and the version is written with the screen
    // descriptor, so it has to be chosen first.
    EGifSetGifVersion(gif, true);
    GifColorType palette[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, palette);
    check(EGifPutScreenDesc(gif, 8, 6, 1, 0, map));
    // The encoder keeps its own copy of the map, so this one can go at once.
    GifFreeMapObject(map);
    // The index is also the frame's colour: 0 is red, 1 is blue.
    for (GifPixelType index : {0, 1}) {
        GraphicsControlBlock control{};
        // In hundredths of a second, so each frame shows for 100 ms.
        control.DelayTime = 10;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        size_t length = EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
        // With no colour map of its own, the frame uses the global palette.
        check(EGifPutImageDesc(gif, 0, 0, 8, 6, false, nullptr));
        // One row of eight equal pixels, written six times to fill the 8 x 6 frame.
        std::vector<GifPixelType> line(8, index);
        for (int y = 0; y < 6; ++y) check(EGifPutLine(gif, line.data(), 8));
    }
    // Closing writes the trailer, so the string is a complete GIF only after this.
    check(EGifCloseFile(gif, &error));
    return out;
}

}  // namespace testsupport
