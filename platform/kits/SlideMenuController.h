#pragma once

#include <memory>
#include <vector>

#include "ui/controllers/ViewController.h"

namespace ui {
class GestureRecognizer;
class View;
}  // namespace ui

namespace kits {

// A container that shows a main controller over the whole view and reveals a
// left menu controller beneath it by sliding the main view to the right by the
// menu's width. While the menu is open a tap on the main view closes it.
// Main thread only.
class SlideMenuController : public ui::ViewController {
public:
    // Takes SlideMenuOptions as they are now; both controllers become children.
    static std::shared_ptr<SlideMenuController> create(std::shared_ptr<ui::ViewController> mainViewController,
                                                       std::shared_ptr<ui::ViewController> leftMenuViewController);
    SlideMenuController(std::shared_ptr<ui::ViewController> mainViewController,
                        std::shared_ptr<ui::ViewController> leftMenuViewController);

    std::string className() const override { return "SlideMenuController"; }

    const std::shared_ptr<ui::ViewController>& mainViewController() const { return main_; }
    const std::shared_ptr<ui::ViewController>& leftMenuViewController() const { return left_; }
    double leftViewWidth() const { return leftWidth_; }

    bool isLeftOpen() const { return open_; }
    void openLeft();
    void closeLeft();
    void toggleLeft();

    // Replaces the main controller; `close` also closes the left menu.
    void setMainViewController(std::shared_ptr<ui::ViewController> controller, bool close);

    // The nearest container holding `controller`: itself when it is one, else
    // the nearest among its parents; null when none.
    static std::shared_ptr<SlideMenuController> of(const ui::ViewController& controller);
    static std::shared_ptr<SlideMenuController> of(const std::shared_ptr<ui::ViewController>& controller);

    void loadView() override;

    // A swipe that ends at least half the menu's width to the right opens the menu;
    // one as far to the left closes it; shorter swipes change nothing.
    void handlePan(ui::GestureRecognizer& gesture);

protected:
    std::vector<std::shared_ptr<ui::ViewController>> childrenForAppearance() const override;

private:
    void placeMainView(bool open);
    void installMain();

    std::shared_ptr<ui::ViewController> main_;
    std::shared_ptr<ui::ViewController> left_;
    const double leftWidth_;
    const bool hideStatusBar_;
    const bool panGesturesEnabled_;
    bool open_ = false;
    // Over the main view while the menu is open: takes the tap that closes it.
    std::shared_ptr<ui::View> closeCatcher_;
};

}  // namespace kits
