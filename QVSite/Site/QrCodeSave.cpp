/*
 * Saves a QR code picture named by the page to the photo album, then opens WeChat's scan address
 * so the user can pick it there. The steps are chained by callbacks: check the address, fetch the
 * picture, write it to the album, open the app. A failure in any of them ends the chain with a
 * message on screen.
 */
#include "QVSite/Site/QrCodeSave.h"

#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Site/SiteLinks.h"
#include "kits/ImageCache.h"
#include "ui/controllers/Application.h"

namespace QVSite {

namespace {

constexpr const char* kQrSaveFailed = "保存失败,请再次保存二维码";

}  // namespace

void QrCodeSave::handlePageMessage(PageMessage::Name, const foundation::Json& body) {
    if (auto url = PageMessage::bodyText(body)) wechatScan(*url);
}

void QrCodeSave::wechatScan(const std::string& urlString) {
    if (!SiteLinks::isWebPictureUrl(urlString)) {
        showTextInWindow(application_, kQrSaveFailed);
        return;
    }
    std::weak_ptr<QrCodeSave> weak = shared_from_this();
    images_.fetch(
        urlString,
        [weak, &album = album_](std::shared_ptr<ui::Image> image) {
            // The picture is saved even when the screen has gone; only the answer needs it.
            album.writeImageToSavedPhotosAlbum(std::move(image), [weak](std::shared_ptr<ui::Image> saved,
                                                                        std::optional<kits::PhotoAlbum::Error> error) {
                if (auto self = weak.lock()) self->imageWithImage(saved, error);
            });
        },
        [&application = application_](const std::string&) { showTextInWindow(application, kQrSaveFailed); });
}

void QrCodeSave::imageWithImage(const std::shared_ptr<ui::Image>&,
                                const std::optional<kits::PhotoAlbum::Error>& error) {
    if (error) {
        showTextInWindow(application_, kQrSaveFailed);
        return;
    }
    auto& application = application_;
    // By now the picture is saved, so without WeChat the user still keeps it and is only asked to
    // install the app.
    if (application.canOpenURL(wechatScanURL)) {
        application.openURL(wechatScanURL);
    } else {
        showTextInWindow(application, "请先安装微信");
    }
}

}  // namespace QVSite
