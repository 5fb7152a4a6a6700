#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/App/Environment.h"
#include "QVSite/Site/PageMessageHandler.h"
#include "kits/PhotoAlbum.h"
#include "ui/graphics/Image.h"

namespace QVSite {

// "wechatScan": saves the QR picture a page names to the photo album, then opens WeChat's
// scanner; a toast tells when that cannot be done.
class QrCodeSave : public PageMessageHandler, public std::enable_shared_from_this<QrCodeSave> {
public:
    // The picture comes through the environment's image cache and goes to its photo album;
    // its application opens the scanner.
    explicit QrCodeSave(const Environment& environment)
        : images_(environment.images), album_(environment.photoAlbum), application_(environment.application) {}
    static std::shared_ptr<QrCodeSave> create(const Environment& environment) {
        return std::make_shared<QrCodeSave>(environment);
    }

    // WeChat's scanner, opened once a QR code is saved.
    static constexpr const char* wechatScanURL = "weixin://dl/scan";

    // Saves the QR picture at an http(s) URL to the photo album, then opens WeChat's scanner.
    void wechatScan(const std::string& urlString);
    // The album's answer to the QR save.
    void imageWithImage(const std::shared_ptr<ui::Image>& image, const std::optional<kits::PhotoAlbum::Error>& error);

    // PageMessageHandler: "wechatScan".
    std::vector<PageMessage::Name> pageMessages() const override { return {PageMessage::Name::wechatScan}; }
    void handlePageMessage(PageMessage::Name name, const foundation::Json& body) override;

private:
    kits::ImageCache& images_;
    kits::PhotoAlbum& album_;
    ui::Application& application_;
};

}  // namespace QVSite
