#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/PageMessageHandler.h"
#include "kits/PhotoAlbum.h"
#include "ui/Image.h"

namespace QVSite {

// "wechatScan": saves the QR picture a page names to the photo album, then opens WeChat's
// scanner; a toast tells when that cannot be done.
class QrCodeSave : public PageMessageHandler, public std::enable_shared_from_this<QrCodeSave> {
public:
    static std::shared_ptr<QrCodeSave> create() { return std::make_shared<QrCodeSave>(); }

    // WeChat's scanner, opened once a QR code is saved.
    static constexpr const char* wechatScanURL = "weixin://dl/scan";

    // Saves the QR picture at an http(s) URL to the photo album, then opens WeChat's scanner.
    void wechatScan(const std::string& urlString);
    // The album's answer to the QR save.
    void imageWithImage(const std::shared_ptr<ui::Image>& image, const std::optional<kits::PhotoAlbum::Error>& error);

    // PageMessageHandler: "wechatScan".
    std::vector<PageMessage::Name> pageMessages() const override { return {PageMessage::Name::wechatScan}; }
    void handlePageMessage(PageMessage::Name name, const foundation::Json& body) override;
};

}  // namespace QVSite
