/*
 * Renders small view trees into an in-memory cairo surface and checks the colours that come out.
 * Each test builds a root view, hands it to Canvas, which lays out and draws the tree once while
 * it is constructed, and then compares single pixels or whole regions with the expected colours.
 * Anything changed on a view after that point does not show in the image, so all setup has to come
 * first. The root's bounds set the surface size, and one point maps to one pixel.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "ui/controls/Button.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/graphics/Painter.h"
#include "ui/views/View.h"

namespace ui {
namespace {

// Draws the tree into a 1:1 image and reads pixels back.
class Canvas {
public:
    explicit Canvas(View& root) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(root.bounds().width()),
                                              static_cast<int>(root.bounds().height()));
        cairo_t* cr = cairo_create(surface_);
        Painter painter(cr);
        // Layout has to come before drawing, so that subviews are drawn at their final frames.
        root.layoutIfNeeded();
        root.render(painter);
        cairo_destroy(cr);
        // Cairo asks for a flush before the pixel memory is read directly; pending drawing might
        // otherwise be absent from it.
        cairo_surface_flush(surface_);
    }
    ~Canvas() { cairo_surface_destroy(surface_); }
    // 0xAARRGGBB, premultiplied.
    std::uint32_t at(int x, int y) const {
        // The stride is in bytes and may include padding, so the row is found on the byte pointer
        // before the cast to 32-bit pixels. Neither coordinate is checked; both must lie inside
        // the surface.
        auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    // Scans the half-open range from min to max and stops at the first pixel that differs. One
    // antialiased pixel is enough, which suits text, whose exact shape depends on the font.
    bool anyInk(Rect r, std::uint32_t background) const {
        for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
            for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
                if (at(x, y) != background) return true;
            }
        }
        return false;
    }

private:
    cairo_surface_t* surface_;
};

// All four are opaque, so their premultiplied and plain values are the same.
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

std::shared_ptr<View> box(Rect frame, Color color) {
    auto v = View::create(frame);
    v->setBackgroundColor(color);
    return v;
}

TEST(Render, BackgroundsOrderVisibilityAlphaAndClipping) {
    auto root = box({0, 0, 100, 100}, Color::white());
    root->addSubview(box({10, 10, 40, 40}, Color(1, 0, 0)));
    root->addSubview(box({30, 30, 40, 40}, Color(0, 0, 1)));  // above the red one where they overlap
    auto hidden = box({80, 80, 10, 10}, Color(0, 0, 1));
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto faint = box({0, 80, 10, 10}, Color::black());
    faint->setAlpha(0.5);
    root->addSubview(faint);
    auto clipper = box({80, 0, 20, 20}, Color::white());
    clipper->setClipsToBounds(true);
    clipper->addSubview(box({10, 10, 40, 40}, Color(1, 0, 0)));  // sticks out of its parent
    root->addSubview(clipper);
    auto bordered = box({50, 60, 20, 20}, Color(0, 1, 0));
    bordered->layer().borderWidth = 3;
    bordered->layer().borderColor = Color(0, 0, 1);
    root->addSubview(bordered);

    Canvas canvas(*root);
    struct Case {
        int x, y;
        std::uint32_t expected;
        const char* what;
    };
    // The points are in root coordinates. Red spans 10 to 50 and blue 30 to 70, so (45, 45) lies
    // in both. The clipped child would reach from (90, 10) to (130, 50), but its parent ends at y
    // 20, so (95, 15) is red and (95, 25) is not. (51, 61) is one pixel inside the 3-point border.
    const Case cases[] = {
        {15, 15, kRed, "first subview"},           {45, 45, kBlue, "later subview on top"},
        {5, 5, kWhite, "root background"},         {85, 85, kWhite, "hidden view"},
        {95, 15, kRed, "child inside the clip"},   {95, 25, kWhite, "child outside the clip"},
        {51, 61, kBlue, "border inside the edge"}, {60, 70, kGreen, "inside the border"},
    };
    for (const auto& c : cases) EXPECT_EQ(canvas.at(c.x, c.y), c.expected) << c.what;
    std::uint32_t half = canvas.at(5, 85);
    // Half of 255 is 127.5, so the tolerance leaves room for rounding in the blend.
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 2) << "half-transparent black over white";
}

TEST(Render, CornerRadiusTransformAndContent) {
    auto root = box({0, 0, 120, 120}, Color::white());
    auto round = box({0, 0, 40, 40}, Color(1, 0, 0));
    // A radius of half the side turns the square into a circle about (20, 20), which leaves (1, 1)
    // outside it.
    round->layer().cornerRadius = 20;
    root->addSubview(round);
    auto bar = box({60, 50, 60, 10}, Color(0, 0, 1));  // turned upright about (90, 55)
    bar->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    root->addSubview(bar);
    auto image = std::make_shared<ImageView>(Image::fromColor(Color(0, 1, 0), {4, 4}));
    image->setFrame({0, 100, 20, 20});  // stretched to fill
    root->addSubview(image);
    auto label = Label::create({40, 0, 80, 30});
    label->setText("你好");
    label->setFont(Font::system(20));
    root->addSubview(label);

    Canvas canvas(*root);
    EXPECT_EQ(canvas.at(20, 20), kRed);
    EXPECT_EQ(canvas.at(1, 1), kWhite) << "the rounded corner is cut";
    // After the turn the bar covers x 85 to 95 and y 25 to 85, while its frame before was x 60 to
    // 120 and y 50 to 60.
    EXPECT_EQ(canvas.at(90, 30), kBlue) << "the turned bar reaches above its frame's old top";
    EXPECT_EQ(canvas.at(65, 55), kWhite) << "and no longer covers its old ends";
    // Near the far corner of the 20 x 20 view, which the 4 x 4 image reaches only when stretched.
    EXPECT_EQ(canvas.at(18, 118), kGreen);
    EXPECT_TRUE(canvas.anyInk({40, 0, 80, 30}, kWhite)) << "the label draws its text";
    EXPECT_FALSE(canvas.anyInk({100, 0, 20, 25}, kWhite)) << "left-aligned text stays left";
}

TEST(Render, ButtonDrawsBackgroundImageAndTitle) {
    auto root = box({0, 0, 100, 40}, Color::white());
    auto button = Button::create({0, 0, 100, 40});
    button->setBackgroundImage(Image::fromColor(Color(0, 0, 1), {1, 1}));
    button->setTitle("确定");
    button->setTitleColor(Color::white());
    root->addSubview(button);
    Canvas canvas(*root);
    EXPECT_EQ(canvas.at(2, 2), kBlue);
    // The label's frame serves directly as pixel coordinates, which relies on the button sitting
    // at the root's origin. It is read after the Canvas has run layout.
    EXPECT_TRUE(canvas.anyInk(button->titleLabel()->frame(), kBlue));
    EXPECT_EQ(button->describe(), "Button (0, 0, 100, 40) title=\"确定\"");
}

}  // namespace
}  // namespace ui
