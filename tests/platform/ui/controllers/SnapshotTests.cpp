/*
 * Renders a window to PNG, decodes it again and compares single pixels with the colours and frames
 * of the views; it also checks the text dump of the view tree. The fixture shows a flat blue bar
 * over a flat orange screen with one black label, so one pixel is enough to tell which of them was
 * drawn there. take does the round trip from window to decoded image, and the tests read points
 * from its result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/UiTest.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Snapshot.h"

using namespace testsupport;
using namespace ui;

namespace {

// Compares all four channels, alpha included, and allows a difference below 0.02, about five steps
// of an 8-bit channel.
bool near(const Color& a, const Color& b) {
    return std::abs(a.red - b.red) < 0.02 && std::abs(a.green - b.green) < 0.02 && std::abs(a.blue - b.blue) < 0.02 &&
           std::abs(a.alpha - b.alpha) < 0.02;
}

// Spells out a colour's channels for failure messages.
std::string show(const Color& c) {
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ", " +
           std::to_string(c.alpha) + ")";
}

class SnapshotTest : public UiTest {
protected:
    // A window with an opaque blue bar over an orange screen holding a Chinese label.
    void SetUp() override {
        UiTest::SetUp();
        screen = recorder("screen");
        screen->setTitle("直播");
        screen->view()->setBackgroundColor(orange);
        label = Label::create(Rect(20, 100, 200, 40));
        label->setText("你好，世界");
        label->setFont(Font::system(24));
        label->setTextColor(Color::black());
        screen->view()->addSubview(label);
        nav = NavigationController::create(screen);
        // An opaque bar keeps its blue unmixed with what lies behind it, which the pixel checks
        // rely on.
        nav->navigationBar()->setTranslucent(false);
        nav->navigationBar()->setBarTintColor(blue);
        window = showInWindow(nav);
    }

    std::shared_ptr<Image> take(double scale) {
        auto png = snapshot(*window, scale);
        EXPECT_GT(png.size(), 8u);
        // A PNG file starts with an 8-byte signature whose second byte is the letter P.
        EXPECT_EQ(png[1], 'P');
        return Image::fromData(std::span<const std::uint8_t>(png));
    }

    const Color orange = Color::fromRGB(0xFF8800);
    const Color blue = Color::fromRGB(0x336699);
    std::shared_ptr<Recorder> screen;
    std::shared_ptr<Label> label;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Window> window;
};

}  // namespace

TEST_F(SnapshotTest, DrawsTheBarTheScreenAndTheTextWhereTheFramesSay) {
    for (double scale : {1.0, 2.0}) {
        auto image = take(scale);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->pixelWidth(), static_cast<int>(375 * scale));
        // Takes a position in points and reads the matching pixel, so the same checks serve both
        // scales: (187, 400) is pixel (374, 800) at scale 2.
        auto at = [&](double x, double y) { return image->pixelAt(int(x * scale), int(y * scale)); };

        // The bar's own frame starts at y 20, so blue at y 5 shows that its colour also fills the
        // strip above it.
        EXPECT_TRUE(near(at(5, 5), blue)) << "status bar strip " << show(at(5, 5));
        EXPECT_TRUE(near(at(300, 40), blue)) << "bar " << show(at(300, 40));
        EXPECT_TRUE(near(at(187, 400), orange)) << "screen centre " << show(at(187, 400));

        // The label sits at (20, 100) in the screen's view, which starts under the bar at y 64.
        int dark = 0;
        for (double y = 164; y < 204; y += 1) {
            for (double x = 20; x < 220; x += 1) {
                Color c = at(x, y);
                // Both channels are needed: orange has red 1.0, but the bar's blue has red 0.2 and
                // is ruled out by its green of 0.4.
                if (c.red < 0.3 && c.green < 0.3) ++dark;
            }
        }
        EXPECT_GT(dark, 100) << "glyph pixels inside the label's frame";
        int strayDark = 0;
        for (double x = 20; x < 220; x += 1) {
            // y 230 is 26 points below the label's bottom edge at 204.
            if (at(x, 230).red < 0.3) ++strayDark;
        }
        EXPECT_EQ(strayDark, 0) << "nothing dark below the label";
    }
    std::string path = ::testing::TempDir() + "/snapshot-screen.png";
    ASSERT_TRUE(writeSnapshot(*window, path, 2));
    // A folder that does not exist makes the write answer false.
    EXPECT_FALSE(writeSnapshot(*window, ::testing::TempDir() + "/no-such-folder/snapshot.png"));
}

TEST_F(SnapshotTest, PresentedControllersAndHUDsAreDrawnOverTheWindow) {
    auto modal = recorder("modal");
    modal->view()->setBackgroundColor(Color::fromRGB(0x00AA00));
    screen->present(modal, false);
    settle();
    auto image = take(1);
    EXPECT_TRUE(near(image->pixelAt(187, 400), Color::fromRGB(0x00AA00)));

    // The green screen has to go first, so that the HUD is drawn over orange again.
    modal->dismiss(false);
    settle();
    auto hud = ProgressHUD::showHUDAddedTo(window, false);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->label()->setText("复制成功");
    image = take(1);
    Rect panel = hud->panelFrame();
    Color inside = image->pixelAt(int(panel.minX() + 4), int(panel.midY()));
    // Orange has red 1.0, so a red below 0.3 must come from the panel.
    EXPECT_LT(inside.red, 0.3) << "dark panel over orange " << show(inside);
    // Away from the panel the orange is unchanged, so the HUD does not dim the rest of the window.
    EXPECT_TRUE(near(image->pixelAt(10, 600), orange));
}

TEST_F(SnapshotTest, TextDumpShowsTheTreeIndentedWithTexts) {
    // A hidden view must still be listed, marked as hidden.
    label->setHidden(true);
    std::string dump = dumpTree(*window);
    // rfind from position 0 can match at the very start alone, so this asks whether the dump
    // begins with the window's line.
    EXPECT_EQ(dump.rfind("Window (0, 0, 375, 667)", 0), 0u) << dump;
    // Each level of the tree adds two spaces: the container has two, the bar four and the label
    // six.
    EXPECT_NE(dump.find("\n  NavigationContainerView (0, 0, 375, 667)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n    NavigationBar (0, 20, 375, 44)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("你好，世界"), std::string::npos) << dump;
    auto labelLine = dump.substr(dump.find("      Label (20, 100, 200, 40)"));
    // Cut down to the label's own line, so the word on another view's line cannot satisfy the
    // check.
    labelLine = labelLine.substr(0, labelLine.find('\n'));
    EXPECT_NE(labelLine.find("hidden"), std::string::npos) << labelLine;
}
