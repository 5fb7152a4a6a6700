#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "QVSite/Media/FileUploader.h"
#include "QVSite/Site/WebScreens/WebScreenTest.h"
#include "kits/PhotoLibrary.h"
#include "support/app/FakeUploadApi.h"
#include "ui/controllers/Probe.h"

namespace pagemedia {

// A site page in the real engine that asks for media, with a member logged in (the token
// in the keychain) and the community upload on the fake platform.
class PageMediaTest : public webscreens::WebScreenTest {
protected:
    void SetUp() override {
        WebScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        uploads = std::make_unique<testsupport::FakeUploadApi>(fixture->platform());
        uploads->acceptToken(token);
        foundation::Keychain::shared().save(QVSite::accessTokenKey(), token);
        kits::PhotoLibrary::shared().removeAll();
        screen = showScreen(QVSite::QVViewController::create(testsupport::FakeSitePages::pageUrl()));
        ASSERT_TRUE(waitForPage(*screen, testsupport::FakeSitePages::pageUrl()));
    }
    void TearDown() override {
        QVSite::FileUploader::stallTimeoutSeconds = savedStallTimeout;
        kits::PhotoLibrary::shared().removeAll();
        if (fixture) fixture->platform().releaseStalls();
        screen.reset();
        uploads.reset();
        WebScreenTest::TearDown();
    }

    // The page posts a message as the site's script would, and the screen shows what it asks for.
    bool post(const std::string& name) {
        evaluate(*screen->webView(), "post('" + name + "', '')");
        bool shown = waitFor([] { return ui::Probe::keyWindow().presentedViewController() != nullptr; });
        settle();
        return shown;
    }
    // What the page's callbacks received, as "kind:address" entries.
    std::string received() { return evaluateText(*screen->webView(), "received.join('|')"); }
    bool waitForReceived(const std::string& expected) {
        return waitFor([&] { return received() == expected; });
    }
    bool showsLabel(const std::string& text) { return window && showsText(window, text); }
    bool waitForLabel(const std::string& text) {
        return waitFor([&] { return showsLabel(text); });
    }
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    const std::string token = "member-token";
    const double savedStallTimeout = QVSite::FileUploader::stallTimeoutSeconds;
    std::unique_ptr<testsupport::FakeUploadApi> uploads;
    std::shared_ptr<QVSite::QVViewController> screen;
};

}  // namespace pagemedia
