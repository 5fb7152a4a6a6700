#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/views/View.h"

namespace ui {

class Label;

// A heads-up display over a view: a dark rounded panel in the middle with a
// progress indicator and/or text. It covers the whole view it is shown on, so
// it takes the touches meant for that view unless interaction is switched
// off. Several may be shown on one view; the last shown is on top.
class ProgressHUD : public View {
public:
    enum class Mode { Indeterminate, Determinate, AnnularDeterminate, DeterminateHorizontalBar, Text };

    // How long the fade in and out takes.
    static constexpr double fadeDuration = 0.3;

    explicit ProgressHUD(Rect frame = {});
    std::string className() const override { return "ProgressHUD"; }

    // Adds a new HUD over `view` (sized to its bounds) and shows it.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // Hides the top-most HUD on `view`; false when there is none.
    static bool hideHUDForView(const std::shared_ptr<View>& view, bool animated);
    // The top-most HUD on `view`, not counting those already hiding.
    static std::shared_ptr<ProgressHUD> HUDForView(const std::shared_ptr<View>& view);
    // Every HUD on `view`, bottom to top.
    static std::vector<std::shared_ptr<ProgressHUD>> allHUDsForView(const std::shared_ptr<View>& view);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const std::shared_ptr<Label>& label() const { return label_; }
    const std::shared_ptr<Label>& detailsLabel() const { return detailsLabel_; }
    // 0 to 1, for the determinate modes.
    double progress() const { return progress_; }
    void setProgress(double progress);

    void show(bool animated);
    // Fades out (animated: over fadeDuration on the main queue's clock) and
    // then leaves its superview when removeFromSuperViewOnHide is on.
    void hide(bool animated);
    // The same after `delay` seconds on the main queue's clock.
    void hide(bool animated, double delay);
    bool isHiding() const { return hiding_; }

    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
    // Runs once the HUD is hidden.
    void setCompletionBlock(std::function<void()> block) { completion_ = std::move(block); }

    // The panel's frame in the HUD's coordinates, after layout.
    Rect panelFrame() const { return panel_; }

    void layoutSubviews() override;
    void drawContent(Painter& painter) override;

protected:
    std::string describeDetails() const override;

private:
    void finishHiding();
    bool showsIndicator() const { return mode_ != Mode::Text; }

    Mode mode_ = Mode::Indeterminate;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> detailsLabel_;
    double progress_ = 0;
    bool hiding_ = false;
    bool removeOnHide_ = true;
    std::function<void()> completion_;
    Rect panel_;
    int generation_ = 0;  // a show after a hide cancels that hide's pending steps
};

}  // namespace ui
