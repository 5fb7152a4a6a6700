// Draws the bundle's interface images ("back", "topClose", "cornerClose", the share
// sheet's and the More menu's icons, the More button's "moreNormal" and "morePressed",
// "AppIcon60x60", the side menu's "avatar" and "navbg", the settings' "icon76_76" and
// "arrowIcon", the walkthrough's pages, the live badge's icon, the live list's pictures,
// the avatar placeholders, the hearts, the site screen's "placeholder" and "loadFailed",
// the powered-by banner's "qvIcon" and the forum bar's "commNavMenu", "commNavSearch",
// "commNavArrow" and "AppIcon29x29") as @2x PNGs into the folder given as the only
// argument. Run by the build, so the pictures always come from this source.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "ui/text/Font.h"
#include "ui/graphics/Painter.h"

namespace {

constexpr double kScale = 2;

bool drawImage(const std::filesystem::path& folder, const std::string& name, ui::Size points,
               const std::function<void(ui::Painter&)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(points.width * kScale),
                                                          static_cast<int>(points.height * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    {
        ui::Painter painter(cr);
        draw(painter);
    }
    cairo_destroy(cr);
    std::string file = (folder / (name + "@2x.png")).string();
    bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return ok;
}

// A round close button: a disc with a white cross.
void drawCloseDisc(ui::Painter& painter, ui::Rect disc) {
    painter.fillEllipse(disc, ui::Color(0, 0, 0, 0.55));
    painter.strokeRect(disc, ui::Color::white(), 1.5, disc.size.width / 2);
    double inset = disc.size.width * 0.32;
    double left = disc.origin.x + inset, right = disc.origin.x + disc.size.width - inset;
    double top = disc.origin.y + inset, bottom = disc.origin.y + disc.size.height - inset;
    painter.drawLine({left, top}, {right, bottom}, ui::Color::white(), 2);
    painter.drawLine({left, bottom}, {right, top}, ui::Color::white(), 2);
}

// A round icon: a disc of `color` with a short white mark in the middle.
void drawMarkedDisc(ui::Painter& painter, double side, const ui::Color& color, const char* mark, double markSize) {
    painter.fillEllipse(ui::Rect({0, 0}, {side, side}), color);
    painter.drawText(mark, ui::Font::boldSystem(markSize), ui::Color::white(),
                     ui::Rect({0, (side - markSize * 1.3) / 2}, {side, markSize * 1.3}), ui::TextAlignment::Center);
}

// A heart filling `box`, in one colour with a lighter shine on its upper left lobe.
void drawHeart(ui::Painter& painter, ui::Rect box, const ui::Color& color) {
    cairo_t* cr = painter.cairo();
    double x = box.origin.x, y = box.origin.y, w = box.size.width, h = box.size.height;
    cairo_new_path(cr);
    cairo_move_to(cr, x + w / 2, y + h);
    cairo_curve_to(cr, x - w * 0.05, y + h * 0.62, x - w * 0.02, y + h * 0.05, x + w * 0.27, y + h * 0.02);
    cairo_curve_to(cr, x + w * 0.4, y, x + w * 0.48, y + h * 0.1, x + w / 2, y + h * 0.2);
    cairo_curve_to(cr, x + w * 0.52, y + h * 0.1, x + w * 0.6, y, x + w * 0.73, y + h * 0.02);
    cairo_curve_to(cr, x + w * 1.02, y + h * 0.05, x + w * 1.05, y + h * 0.62, x + w / 2, y + h);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_fill(cr);
    painter.fillEllipse(ui::Rect({x + w * 0.16, y + h * 0.14}, {w * 0.18, h * 0.14}), ui::Color(1, 1, 1, 0.55));
}

// A chat bubble 48 points square with corners of 5 points and, when `tail` is
// -1 or 1, a tail on the left or right pointing at the avatar's centre.
void drawBubble(ui::Painter& painter, const ui::Color& color, int tail) {
    double left = tail < 0 ? 7 : 0, right = tail > 0 ? 41 : 48;
    painter.fillRect(ui::Rect({left, 0}, {right - left, 48}), color, 5);
    if (tail == 0) return;
    cairo_t* cr = painter.cairo();
    double base = tail < 0 ? left : right, tip = tail < 0 ? 1 : 47;
    cairo_new_path(cr);
    cairo_move_to(cr, base, 14);
    cairo_line_to(cr, tip, 20);
    cairo_line_to(cr, base, 26);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_fill(cr);
}

// The app's icon: "QV" in white on a dark rounded square `side` points wide.
void drawAppIcon(ui::Painter& painter, double side) {
    painter.fillRect(ui::Rect({0, 0}, {side, side}), ui::Color::fromRGB(0x333333), side / 5);
    const double size = side * 0.4;
    painter.drawText("QV", ui::Font::boldSystem(size), ui::Color::white(),
                     ui::Rect({0, (side - size * 1.3) / 2}, {side, size * 1.3}), ui::TextAlignment::Center);
}

// The platform's mark: a white ring with a tail on a blue rounded square `side` points wide.
void drawPlatformMark(ui::Painter& painter, double side) {
    const double unit = side / 76;
    painter.fillRect(ui::Rect({0, 0}, {side, side}), ui::Color::fromRGB(0x1DADEA), 16 * unit);
    painter.strokeRect(ui::Rect({18 * unit, 18 * unit}, {40 * unit, 40 * unit}), ui::Color::white(), 6 * unit,
                       20 * unit);
    painter.drawLine({46 * unit, 46 * unit}, {60 * unit, 60 * unit}, ui::Color::white(), 6 * unit);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    bool ok = true;
    // The navigation bar's back chevron, white on clear (the bars are coloured).
    ok &= drawImage(folder, "back", {22, 22}, [](ui::Painter& p) {
        p.drawLine({14, 3}, {6, 11}, ui::Color::white(), 2.5);
        p.drawLine({6, 11}, {14, 19}, ui::Color::white(), 2.5);
    });
    // The notice's close button above the picture: a disc on a short stem that reaches down to it.
    ok &= drawImage(folder, "topClose", {30, 41}, [](ui::Painter& p) {
        p.drawLine({15, 29}, {15, 41}, ui::Color::white(), 1.5);
        drawCloseDisc(p, ui::Rect({1, 1}, {28, 28}));
    });
    // The notice's close button on the picture's corner.
    ok &= drawImage(folder, "cornerClose", {30, 30}, [](ui::Painter& p) {
        drawCloseDisc(p, ui::Rect({1, 1}, {28, 28}));
    });
    // The share sheet's buttons.
    struct Disc {
        const char* name;
        ui::Color color;
        const char* mark;
    };
    const Disc shareIcons[] = {
        {"wechat", ui::Color::fromRGB(0x2dc100), "W"}, {"moments", ui::Color::fromRGB(0x46a4f0), "M"},
        {"weibo", ui::Color::fromRGB(0xe6162d), "B"},  {"qq", ui::Color::fromRGB(0x12b7f5), "Q"},
        {"qzone", ui::Color::fromRGB(0xfece00), "Z"},  {"paste", ui::Color::fromRGB(0x8a8f99), "@"},
    };
    for (const auto& icon : shareIcons) {
        // As wide as the button, so that the title sits under the picture.
        ok &= drawImage(folder, icon.name, {60, 60}, [&](ui::Painter& p) {
            p.translate(7, 4);
            drawMarkedDisc(p, 46, icon.color, icon.mark, 20);
        });
    }
    // The broadcast screen's share panel: copy the link, share to a WeChat chat.
    for (const auto& icon :
         {Disc{"复制", ui::Color::fromRGB(0x8a8f99), "@"}, Disc{"微信", ui::Color::fromRGB(0x2dc100), "W"}}) {
        ok &= drawImage(folder, icon.name, {45, 45},
                        [&](ui::Painter& p) { drawMarkedDisc(p, 45, icon.color, icon.mark, 20); });
    }
    // The More menu's rows: white line pictures on the menu's colour.
    const ui::Color white = ui::Color::white();
    ok &= drawImage(folder, "home", {20, 20}, [&](ui::Painter& p) {
        p.drawLine({2, 10}, {10, 3}, white, 1.5);
        p.drawLine({10, 3}, {18, 10}, white, 1.5);
        p.strokeRect(ui::Rect({5, 9}, {10, 9}), white, 1.5);
    });
    ok &= drawImage(folder, "refresh", {20, 20}, [&](ui::Painter& p) {
        p.strokeRect(ui::Rect({3, 3}, {14, 14}), white, 1.5, 7);
        p.drawLine({13, 1}, {16, 4}, white, 1.5);
        p.drawLine({16, 4}, {12, 6}, white, 1.5);
    });
    ok &= drawImage(folder, "share", {20, 20}, [&](ui::Painter& p) {
        p.strokeRect(ui::Rect({3, 7}, {11, 11}), white, 1.5, 1);
        p.drawLine({8, 12}, {17, 3}, white, 1.5);
        p.drawLine({11, 3}, {17, 3}, white, 1.5);
        p.drawLine({17, 3}, {17, 9}, white, 1.5);
    });
    ok &= drawImage(folder, "setting", {20, 20}, [&](ui::Painter& p) {
        p.strokeRect(ui::Rect({3, 3}, {14, 14}), white, 2, 7);
        p.fillEllipse(ui::Rect({7.5, 7.5}, {5, 5}), white);
    });
    // The navigation bar's More button: three dots in the bar's title colour, paler while pressed.
    for (const auto& button : {std::pair{"moreNormal", 1.0}, std::pair{"morePressed", 0.5}}) {
        const ui::Color dot = white.withAlpha(button.second);
        ok &= drawImage(folder, button.first, {22, 22}, [&](ui::Painter& p) {
            for (double x : {2.0, 9.0, 16.0}) p.fillEllipse(ui::Rect({x, 8}, {4.5, 4.5}), dot);
        });
    }
    // The app's icon: the share picture of pages without a logo, and the forum bar's logo button.
    ok &= drawImage(folder, "AppIcon60x60", {60, 60}, [](ui::Painter& p) { drawAppIcon(p, 60); });
    ok &= drawImage(folder, "AppIcon29x29", {29, 29}, [](ui::Painter& p) { drawAppIcon(p, 29); });
    // The forum bar's buttons, white on the coloured bar like its title: the menu, the search
    // and the back arrow.
    ok &= drawImage(folder, "commNavMenu", {22, 22}, [&](ui::Painter& p) {
        for (double y : {5.0, 11.0, 17.0}) p.drawLine({3, y}, {19, y}, white, 2);
    });
    ok &= drawImage(folder, "commNavSearch", {22, 22}, [&](ui::Painter& p) {
        p.strokeRect(ui::Rect({2.5, 2.5}, {13, 13}), white, 2, 6.5);
        p.drawLine({13.5, 13.5}, {19.5, 19.5}, white, 2.5);
    });
    ok &= drawImage(folder, "commNavArrow", {14, 22}, [&](ui::Painter& p) {
        p.drawLine({11, 3}, {3, 11}, white, 2.5);
        p.drawLine({3, 11}, {11, 19}, white, 2.5);
    });
    // The site screen's picture over the web view until the first page of the run shows
    // (stretched to the web view's frame, so drawn at a phone's), and the reload view's
    // picture above the "重新加载" button when a load failed.
    ok &= drawImage(folder, "placeholder", {375, 603}, [](ui::Painter& p) {
        p.fillRect(ui::Rect({0, 0}, {375, 603}), ui::Color::fromRGB(0xF7F8FA));
        p.translate(157.5, 220);
        drawAppIcon(p, 60);
        p.drawText("正在打开…", ui::Font::system(14), ui::Color::fromRGB(0x999999), ui::Rect({-62.5, 76}, {185, 20}),
                   ui::TextAlignment::Center);
    });
    ok &= drawImage(folder, "loadFailed", {100, 139}, [](ui::Painter& p) {
        const ui::Color line = ui::Color::fromRGB(0xC8CDD3);
        // A page with a folded corner, a sad face on it, and the words under it.
        p.drawLine({20, 10}, {62, 10}, line, 3);
        p.drawLine({62, 10}, {80, 28}, line, 3);
        p.drawLine({80, 28}, {80, 100}, line, 3);
        p.drawLine({80, 100}, {20, 100}, line, 3);
        p.drawLine({20, 100}, {20, 10}, line, 3);
        p.drawLine({62, 10}, {62, 28}, line, 2);
        p.drawLine({62, 28}, {80, 28}, line, 2);
        p.fillEllipse(ui::Rect({36, 46}, {6, 6}), line);
        p.fillEllipse(ui::Rect({58, 46}, {6, 6}), line);
        cairo_t* cr = p.cairo();
        cairo_new_path(cr);
        cairo_arc(cr, 50, 80, 12, 1.25 * 3.14159265, 1.75 * 3.14159265);
        cairo_set_line_width(cr, 3);
        cairo_set_source_rgba(cr, line.red, line.green, line.blue, line.alpha);
        cairo_stroke(cr);
        p.drawText("页面加载失败", ui::Font::system(13), ui::Color::fromRGB(0x999999), ui::Rect({0, 114}, {100, 20}),
                   ui::TextAlignment::Center);
    });
    // The side menu's default avatar: a grey head and shoulders on a light disc.
    ok &= drawImage(folder, "avatar", {60, 60}, [](ui::Painter& p) {
        p.fillEllipse(ui::Rect({0, 0}, {60, 60}), ui::Color::fromRGB(0xE0E0E0));
        p.fillEllipse(ui::Rect({20, 12}, {20, 20}), ui::Color::fromRGB(0x9E9E9E));
        p.fillEllipse(ui::Rect({10, 36}, {40, 30}), ui::Color::fromRGB(0x9E9E9E));
    });
    // The side menu header's pattern, drawn over the theme colour: faint white rings.
    ok &= drawImage(folder, "navbg", {60, 60}, [](ui::Painter& p) {
        p.strokeRect(ui::Rect({-10, -10}, {40, 40}), ui::Color(1, 1, 1, 0.12), 1.5, 20);
        p.strokeRect(ui::Rect({30, 30}, {40, 40}), ui::Color(1, 1, 1, 0.08), 1.5, 20);
    });
    // The settings screen's app icon, and the platform's icon in the powered-by banner's text.
    ok &= drawImage(folder, "icon76_76", {76, 76}, [](ui::Painter& p) { drawPlatformMark(p, 76); });
    ok &= drawImage(folder, "qvIcon", {12, 12}, [](ui::Painter& p) { drawPlatformMark(p, 12); });
    // The settings rows' disclosure chevron.
    ok &= drawImage(folder, "arrowIcon", {7, 13}, [](ui::Painter& p) {
        p.drawLine({1, 1}, {6, 6.5}, ui::Color::fromRGB(0xC7C7CC), 1.5);
        p.drawLine({6, 6.5}, {1, 12}, ui::Color::fromRGB(0xC7C7CC), 1.5);
    });
    // The walkthrough's pages, one colour each, with the page's dots drawn large.
    const ui::Color pages[] = {ui::Color::fromRGB(0x1DADEA), ui::Color::fromRGB(0x26A69A),
                               ui::Color::fromRGB(0xF5A623)};
    for (int page = 0; page < 3; ++page) {
        ok &= drawImage(folder, "walkthrough" + std::to_string(page), {375, 667}, [&](ui::Painter& p) {
            p.fillRect(ui::Rect({0, 0}, {375, 667}), pages[page]);
            p.fillEllipse(ui::Rect({87.5, 180}, {200, 200}), ui::Color(1, 1, 1, 0.25));
            for (int dot = 0; dot < 3; ++dot) {
                const ui::Rect at({137.5 + dot * 40.0, 265}, {20, 20});
                if (dot == page) {
                    p.fillEllipse(at, ui::Color::white());
                } else {
                    p.strokeRect(at, ui::Color::white(), 2, 10);
                }
            }
        });
    }
    // The live badge's icon: three white level bars.
    ok &= drawImage(folder, "play-voice-stop", {12, 8}, [](ui::Painter& p) {
        p.fillRect(ui::Rect({0, 3}, {3, 5}), ui::Color::white());
        p.fillRect(ui::Rect({4.5, 0}, {3, 8}), ui::Color::white());
        p.fillRect(ui::Rect({9, 2}, {3, 6}), ui::Color::white());
    });
    // The floating hearts: orange, pink, purple, yellow and blue.
    const struct {
        const char* name;
        std::int64_t rgb;
    } hearts[] = {{"ic_hartL_o", 0xFF8A3D},
                  {"ic_hartL_pink", 0xFF6FA8},
                  {"ic_hartL_p", 0xA970FF},
                  {"ic_hartL_y", 0xFFC933},
                  {"ic_hartL_b", 0x4FA3FF}};
    for (const auto& heart : hearts) {
        ok &= drawImage(folder, heart.name, {30, 27}, [&](ui::Painter& p) {
            drawHeart(p, ui::Rect({1, 1}, {28, 25}), ui::Color::fromRGB(heart.rgb));
        });
    }
    // The live room list: the begin-broadcast button, the empty list's picture, the card's live
    // mark and the avatar placeholders.
    ok &= drawImage(folder, "begin_live", {70, 70}, [](ui::Painter& p) {
        p.fillEllipse(ui::Rect({2, 2}, {66, 66}), ui::Color::fromHexString("#68AEFF"));
        p.strokeRect(ui::Rect({2, 2}, {66, 66}), ui::Color::white(), 3, 33);
        p.fillRect(ui::Rect({20, 26}, {22, 18}), ui::Color::white(), 3);
        p.drawLine({44, 31}, {51, 27}, ui::Color::white(), 3);
        p.drawLine({44, 39}, {51, 43}, ui::Color::white(), 3);
        p.drawLine({51, 27}, {51, 43}, ui::Color::white(), 3);
    });
    ok &= drawImage(folder, "img_none", {220, 164}, [](ui::Painter& p) {
        ui::Color line = ui::Color::fromHexString("#C8CDD3");
        p.strokeRect(ui::Rect({40, 30}, {140, 96}), line, 4, 10);
        p.drawLine({90, 8}, {110, 28}, line, 4);
        p.drawLine({130, 8}, {110, 28}, line, 4);
        p.drawLine({80, 140}, {140, 140}, line, 4);
        p.drawText("?", ui::Font::boldSystem(44), line, ui::Rect({40, 40}, {140, 76}), ui::TextAlignment::Center);
    });
    ok &= drawImage(folder, "living", {12, 8}, [](ui::Painter& p) {
        ui::Color blue = ui::Color::fromHexString("#3290FE");
        p.fillRect(ui::Rect({0, 3}, {2.5, 5}), blue);
        p.fillRect(ui::Rect({4.5, 0}, {2.5, 8}), blue);
        p.fillRect(ui::Rect({9, 2}, {2.5, 6}), blue);
    });
    for (const char* name : {"小头像", "live_avatar"}) {
        ok &= drawImage(folder, name, {80, 80}, [](ui::Painter& p) {
            p.fillRect(ui::Rect({0, 0}, {80, 80}), ui::Color::fromHexString("#E3E8EE"));
            p.fillEllipse(ui::Rect({27, 16}, {26, 26}), ui::Color::white());
            p.fillEllipse(ui::Rect({14, 46}, {52, 44}), ui::Color::white());
        });
    }
    // The visitors' chat bubbles: other members', the visitor's own, notices and likes.
    ok &= drawImage(folder, "live_msg_bg", {48, 48}, [](ui::Painter& p) { drawBubble(p, ui::Color::white(), -1); });
    ok &= drawImage(folder, "live_msg_send_bg", {48, 48},
                    [](ui::Painter& p) { drawBubble(p, ui::Color::fromHexString("#C8E3FF"), 1); });
    ok &= drawImage(folder, "live_msg_type_bg", {48, 48},
                    [](ui::Painter& p) { drawBubble(p, ui::Color::fromHexString("#E3E9F0"), 0); });
    ok &= drawImage(folder, "live_msg_praise_bg", {48, 48},
                    [](ui::Painter& p) { drawBubble(p, ui::Color::fromHexString("#5C6670"), 0); });
    // The watching screen's back arrow (on the coloured bar) and full-screen button (on the picture).
    ok &= drawImage(folder, "返回", {12, 21}, [](ui::Painter& p) {
        p.drawLine({10.5, 1.5}, {2, 10.5}, ui::Color::white(), 2.5);
        p.drawLine({2, 10.5}, {10.5, 19.5}, ui::Color::white(), 2.5);
    });
    ok &= drawImage(folder, "全屏", {40, 40}, [](ui::Painter& p) {
        p.fillEllipse(ui::Rect({0, 0}, {40, 40}), ui::Color(0, 0, 0, 0.4));
        const ui::Color white = ui::Color::white();
        for (double x : {11.0, 29.0}) {
            for (double y : {11.0, 29.0}) {
                const double dx = x < 20 ? 6 : -6;
                const double dy = y < 20 ? 6 : -6;
                p.drawLine({x, y}, {x + dx, y}, white, 2);
                p.drawLine({x, y}, {x, y + dy}, white, 2);
            }
        }
    });
    // The host's round buttons over the camera picture (close, share, switch camera) and the
    // small heart at the end of a like line in the chat.
    ok &= drawImage(folder, "ic_close3x", {40, 40}, [](ui::Painter& p) {
        drawCloseDisc(p, ui::Rect({1, 1}, {38, 38}));
    });
    ok &= drawImage(folder, "ic_live_share", {40, 40}, [](ui::Painter& p) {
        p.fillEllipse(ui::Rect({0, 0}, {40, 40}), ui::Color(0, 0, 0, 0.55));
        for (ui::Point dot : {ui::Point{14, 20}, ui::Point{26, 13}, ui::Point{26, 27}}) {
            p.fillEllipse(ui::Rect({dot.x - 3.5, dot.y - 3.5}, {7, 7}), ui::Color::white());
        }
        p.drawLine({14, 20}, {26, 13}, ui::Color::white(), 1.8);
        p.drawLine({14, 20}, {26, 27}, ui::Color::white(), 1.8);
    });
    ok &= drawImage(folder, "ic_camera3x", {40, 40}, [](ui::Painter& p) {
        p.fillEllipse(ui::Rect({0, 0}, {40, 40}), ui::Color(0, 0, 0, 0.55));
        p.strokeRect(ui::Rect({10, 14}, {20, 14}), ui::Color::white(), 1.8, 3);
        p.fillRect(ui::Rect({16, 11}, {8, 3}), ui::Color::white());
        p.strokeRect(ui::Rect({16.5, 17.5}, {7, 7}), ui::Color::white(), 1.5, 3.5);
    });
    ok &= drawImage(folder, "ic_hartS_b", {14, 12}, [](ui::Painter& p) {
        drawHeart(p, ui::Rect({0.5, 0.5}, {13, 11}), ui::Color::fromRGB(0x4FA3FF));
    });
    return ok ? 0 : 1;
}
