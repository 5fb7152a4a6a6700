#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/graphics/Color.h"
#include "ui/views/View.h"

namespace kits {

// How a pop-over looks.
struct PopoverOptions {
    ui::Color color = ui::Color(1, 1, 1, 1);  // the bubble's fill
    ui::Color blackOverlayColor = ui::Color(0, 0, 0, 0.2);
    double arrowSize = 10;
    double cornerRadius = 6;
    double sideEdge = 10;  // the least distance between the bubble and the edges
};

// A pop-over: a bubble holding a content view, with an arrow pointing at the
// view it comes from, over a dimmed backdrop that covers the view it is shown
// in. A tap on the backdrop dismisses it. The bubble opens below the anchor
// when there is room, else above, and stays inside the view it is shown in.
// Main thread.
class PopoverView : public ui::View {
public:
    using Options = PopoverOptions;

    explicit PopoverView(Options options = {});
    static std::shared_ptr<PopoverView> create(Options options = {}) { return std::make_shared<PopoverView>(options); }
    std::string className() const override { return "PopoverView"; }

    const Options& options() const { return options_; }
    // The width of the bubble's outline in points (0, the default, draws none).
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }

    void setWillShowHandler(std::function<void()> handler) { willShow_ = std::move(handler); }
    void setDidDismissHandler(std::function<void()> handler) { didDismiss_ = std::move(handler); }

    // Shows `content` (at its own size) pointing at `fromView`, covering `inView`.
    // A pop-over already showing moves to the new place.
    void show(const std::shared_ptr<ui::View>& content, const std::shared_ptr<ui::View>& fromView,
              const std::shared_ptr<ui::View>& inView);
    // Leaves the screen; the dismiss handler runs once per showing.
    void dismiss();
    bool isShowing() const { return superview() != nullptr; }

    const std::shared_ptr<ui::View>& contentView() const { return content_; }
    // Where the bubble is, in this view's coordinates; and whether the arrow points up.
    ui::Rect bubbleFrame() const { return bubble_; }
    bool arrowPointsUp() const { return arrowUp_; }
    ui::Point arrowPoint() const { return arrowPoint_; }

    void drawContent(ui::Painter& painter) override;

private:
    void backdropTapped();

    Options options_;
    double borderWidth_ = 0;
    std::function<void()> willShow_;
    std::function<void()> didDismiss_;
    std::shared_ptr<ui::View> content_;
    ui::Rect bubble_;
    ui::Point arrowPoint_;
    bool arrowUp_ = true;
    bool tapInstalled_ = false;
};

}  // namespace kits
