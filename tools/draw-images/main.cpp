// Draws the bundle's interface images ("back", "topClose", "cornerClose", the side menu's
// "avatar" and "navbg", the settings' "icon76_76" and "arrowIcon", the walkthrough's pages) as
// @2x PNGs into the folder given as the only argument. Run by the build, so the
// pictures always come from this source.
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "ui/Painter.h"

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
    // The settings screen's app icon.
    ok &= drawImage(folder, "icon76_76", {76, 76}, [](ui::Painter& p) {
        p.fillRect(ui::Rect({0, 0}, {76, 76}), ui::Color::fromRGB(0x1DADEA), 16);
        p.strokeRect(ui::Rect({18, 18}, {40, 40}), ui::Color::white(), 6, 20);
        p.drawLine({46, 46}, {60, 60}, ui::Color::white(), 6);
    });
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
    return ok ? 0 : 1;
}
