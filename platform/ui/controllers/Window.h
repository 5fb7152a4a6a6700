#pragma once

#include <memory>
#include <vector>

#include "ui/controllers/Screen.h"
#include "ui/views/View.h"

namespace ui {

class ViewController;

// The root of a tree of views on screen. It shows its root controller's view
// and, above it, the views of the controllers presented from there; a view that
// stays on top (View::setStaysOnTop) keeps above all of those.
class Window : public View {
public:
    static constexpr double levelNormal = 0;
    static constexpr double levelStatusBar = 1000;
    static constexpr double levelAlert = 2000;

    explicit Window(Rect frame = Screen::main().bounds());
    ~Window() override;
    static std::shared_ptr<Window> create(Rect frame = Screen::main().bounds());

    std::string className() const override { return "Window"; }
    bool isWindow() const override { return true; }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Loads the controller's view, sizes it to the window, puts it at the back
    // and runs the appearance callbacks (the previous root disappears).
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    // The controllers presented from the root, bottom to top.
    std::vector<std::shared_ptr<ViewController>> presentedViewControllers() const;
    // The top-most presented controller, else the root.
    std::shared_ptr<ViewController> topViewController() const;

private:
    std::shared_ptr<ViewController> root_;
    double level_ = levelNormal;
};

}  // namespace ui
