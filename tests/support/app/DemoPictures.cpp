/*
 * Draws the demo's pictures in code, so that it needs no image files for them. Each public
 * function passes a drawing lambda to png(), which renders it and copies the encoded bytes into a
 * string that can serve as a reply body. Later drawing covers earlier, so backgrounds come first
 * and text goes on top.
 */
#include "support/app/DemoPictures.h"

#include <functional>

#include "ui/text/Font.h"
#include "ui/graphics/Image.h"
#include "ui/graphics/Painter.h"

namespace testsupport {

namespace {

std::string png(ui::Size size, const std::function<void(ui::Painter&)>& draw) {
    const auto bytes = ui::Image::render(size, 2, draw)->pngData();
    return std::string(bytes.begin(), bytes.end());
}

const ui::Color white = ui::Color::white();

// The first character of UTF-8 text.
std::string firstCharacter(const std::string& text) {
    // A member with no nickname then gets a plain coloured square as an avatar.
    if (text.empty()) return "";
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte tells the length: 演 starts with 0xE6, which is below 0xF0, so three bytes are
    // taken, while a Latin letter takes one.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return text.substr(0, length);
}

// A QR code's finder mark: nested squares seven modules wide.
void finder(ui::Painter& p, double x, double y, double module) {
    // The squares are 7, 5 and 3 modules wide, each one module further in, which leaves a white
    // ring one module thick.
    p.fillRect({x, y, 7 * module, 7 * module}, ui::Color::black());
    p.fillRect({x + module, y + module, 5 * module, 5 * module}, white);
    p.fillRect({x + 2 * module, y + 2 * module, 3 * module, 3 * module}, ui::Color::black());
}

}  // namespace

std::string DemoPictures::notice(const ui::Color& background) {
    return png({275, 350}, [&](ui::Painter& p) {
        p.fillRect({0, 0, 275, 350}, background);
        // The panel keeps 16 free on every side: 16 + 243 + 16 = 275 across and 16 + 318 + 16 =
        // 350 down.
        p.fillRect({16, 16, 243, 318}, white.withAlpha(0.12), 10);
        p.drawText("站点公告", ui::Font::boldSystem(30), white, {0, 52, 275, 42}, ui::TextAlignment::Center);
        p.fillRect({107.5, 104, 60, 3}, white);
        p.drawText("本周六晚 8 点，演示站点开讲直播烘焙课，会员可在直播间提问。", ui::Font::system(17), white,
                   {36, 130, 203, 110}, ui::TextAlignment::Center, 4, ui::LineBreakMode::CharWrap);
        p.fillRect({67.5, 262, 140, 40}, white, 20);
        // The label takes the background's colour, so it reads as cut out of the white button.
        p.drawText("查看详情", ui::Font::boldSystem(16), background, {67.5, 271, 140, 22}, ui::TextAlignment::Center);
    });
}

std::string DemoPictures::launchAd(const ui::Color& background) {
    return png({375, 667}, [&](ui::Painter& p) {
        p.fillRect({0, 0, 375, 667}, background);
        p.fillEllipse({62.5, 150, 250, 250}, white.withAlpha(0.18));
        p.drawText("演示站点", ui::Font::boldSystem(44), white, {0, 220, 375, 60}, ui::TextAlignment::Center);
        p.drawText("会员周 · 全场八折", ui::Font::system(24), white, {0, 300, 375, 34}, ui::TextAlignment::Center);
        p.drawText("即日起至本月底", ui::Font::system(16), white.withAlpha(0.85), {0, 440, 375, 24},
                   ui::TextAlignment::Center);
        p.fillRect({20, 615, 44, 22}, ui::Color(0, 0, 0, 0.25), 4);
        p.drawText("广告", ui::Font::system(13), white, {20, 617, 44, 18}, ui::TextAlignment::Center);
    });
}

std::string DemoPictures::avatar(const std::string& nick, std::int64_t rgb) {
    return png({80, 80}, [&](ui::Painter& p) {
        p.fillRect({0, 0, 80, 80}, ui::Color::fromRGB(rgb));
        p.drawText(firstCharacter(nick), ui::Font::boldSystem(40), white, {0, 14, 80, 52}, ui::TextAlignment::Center);
    });
}

std::string DemoPictures::logo() {
    return png({200, 200}, [](ui::Painter& p) {
        p.fillRect({0, 0, 200, 200}, ui::Color::fromRGB(0x1DADEA), 36);
        p.strokeRect({40, 30, 120, 90}, white, 8, 14);
        p.fillEllipse({62, 52, 24, 24}, white);
        p.drawLine({52, 110}, {90, 72}, white, 8);
        p.drawLine({90, 72}, {148, 110}, white, 8);
        p.drawText("演示站点", ui::Font::boldSystem(30), white, {0, 134, 200, 42}, ui::TextAlignment::Center);
    });
}

std::string DemoPictures::qrCode() {
    return png({220, 250}, [](ui::Painter& p) {
        p.fillRect({0, 0, 220, 250}, white);
        // A code's look, 25 modules wide, with a fixed scatter of modules between its marks.
        const double module = 7.2, origin = 20;
        finder(p, origin, origin, module);
        // 18 modules in, as 18 + 7 = 25 puts the mark flush with the code's far edge.
        finder(p, origin + 18 * module, origin, module);
        finder(p, origin, origin + 18 * module, module);
        // A fixed seed gives the same pattern at each drawing; it must not be zero, because the
        // shifts below would keep it zero.
        std::uint32_t state = 0x2545F491;
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 25; ++column) {
                // Eight modules rather than seven, which keeps a blank strip beside each mark.
                const bool inFinder = (row < 8 && column < 8) || (row < 8 && column > 16) || (row > 16 && column < 8);
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                if (inFinder || (state & 1) == 0) continue;
                p.fillRect({origin + column * module, origin + row * module, module, module}, ui::Color::black());
            }
        }
        // The middle says what it is.
        p.fillRect({70, 88, 80, 44}, white, 6);
        p.drawText("演示", ui::Font::boldSystem(18), ui::Color::fromRGB(0x1DADEA), {70, 98, 80, 24},
                   ui::TextAlignment::Center);
        p.drawText("演示站点的二维码", ui::Font::system(15), ui::Color::fromRGB(0x333333), {0, 214, 220, 22},
                   ui::TextAlignment::Center);
    });
}

}  // namespace testsupport
