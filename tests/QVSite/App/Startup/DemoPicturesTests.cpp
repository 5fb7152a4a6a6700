#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DemoExchange.h"
#include "support/TemporaryHome.h"
#include "support/app/DemoSite.h"
#include "ui/graphics/Image.h"

namespace {

// Every picture address that the demo's pages and scripts name.
std::set<std::string> pictureAddressesInPages() {
    const std::regex address(R"(https://demo\.quovanta\.example/static/[A-Za-z0-9_./-]+\.png)");
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::DemoSite::pagesFolder())) {
        std::ifstream in(entry.path());
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        for (std::sregex_iterator at(text.begin(), text.end(), address), end; at != end; ++at) found.insert(at->str());
    }
    return found;
}

// How many colours a sparse grid of the picture's pixels shows.
std::size_t colourCount(const ui::Image& image) {
    std::set<std::uint32_t> colours;
    for (int y = 0; y < image.pixelHeight(); y += 3) {
        for (int x = 0; x < image.pixelWidth(); x += 3) colours.insert(image.pixelAt(x, y).rgba8());
    }
    return colours.size();
}

}  // namespace

// The pictures the demo shows a newcomer are served, and each shows something: the ones
// the pages hand to the app (logo, QR code), the launch advertisement, the notice and the
// members' pictures that the room cards show. None is a flat colour field.
TEST(DemoPicturesTest, EveryPictureTheDemoShowsIsServedAndDrawn) {
    testsupport::TemporaryHome home;
    testsupport::DemoSite site({});
    std::set<std::string> addresses = pictureAddressesInPages();
    EXPECT_TRUE(addresses.contains("https://demo.quovanta.example/static/qr.png"));
    EXPECT_TRUE(addresses.contains("https://demo.quovanta.example/static/logo.png"));
    addresses.insert(testsupport::FakeAppConfigApi::adImageUrl());
    addresses.insert(testsupport::FakeAppConfigApi::noticeImageUrl());
    for (const char* member : {"20001", "20002", "20003"}) {
        addresses.insert(std::string("https://demo.quovanta.example/static/avatars/") + member + ".png");
    }
    for (const auto& address : addresses) {
        auto reply = demotest::exchange(net::HttpMethod::GET, address, {});
        ASSERT_EQ(reply.status, 200) << address;
        auto picture = ui::Image::fromData(std::string_view(reply.body));
        ASSERT_TRUE(picture) << address << " is no picture";
        // Words and marks on a ground, drawn with smoothed edges, take many colours.
        EXPECT_GT(colourCount(*picture), 8u) << address << " is a flat field";
    }
}
