/*
 * Shows a panel with an indicator and up to two texts over a view, and takes it away again at
 * once, after a fade or after a delay. `layoutSubviews` measures the texts and computes `panel_`,
 * which `drawContent` then uses to place the indicator. Hiding sets `hiding_` and ends in
 * `finishHiding`, which removes or hides the view and runs the completion block. Delayed steps
 * hold only a weak pointer and the `generation_` they were posted under, so a later `show` makes
 * them do nothing.
 */
#include "ui/controllers/ProgressHUD.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "dispatch/MainQueue.h"
#include "ui/text/Font.h"
#include "ui/views/Label.h"
#include "ui/graphics/Painter.h"

namespace ui {

namespace {

constexpr double margin = 20;
constexpr double spacing = 4;
constexpr double indicatorSize = 37;
constexpr double barWidth = 120;
constexpr double barHeight = 10;
const Color panelColor(0, 0, 0, 0.8);

}  // namespace

ProgressHUD::ProgressHUD(Rect frame) : View(frame), label_(Label::create()), detailsLabel_(Label::create()) {
    // Keeps the HUD covering its superview when that one is resized.
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    label_->setFont(Font::boldSystem(16));
    label_->setTextColor(Color::white());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(0);
    detailsLabel_->setFont(Font::boldSystem(12));
    detailsLabel_->setTextColor(Color::white());
    detailsLabel_->setTextAlignment(TextAlignment::Center);
    detailsLabel_->setNumberOfLines(0);
    addSubview(label_);
    addSubview(detailsLabel_);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
    if (!view) return nullptr;
    auto hud = std::make_shared<ProgressHUD>(view->bounds());
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

bool ProgressHUD::hideHUDForView(const std::shared_ptr<View>& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    hud->hide(animated);
    return true;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const std::shared_ptr<View>& view) {
    if (!view) return nullptr;
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it);
        // HUDs already fading are skipped, so calling `hideHUDForView` twice in a row takes down
        // two stacked HUDs and does not hit the same one again.
        if (hud && !hud->hiding_) return hud;
    }
    return nullptr;
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allHUDsForView(const std::shared_ptr<View>& view) {
    std::vector<std::shared_ptr<ProgressHUD>> list;
    if (!view) return list;
    for (const auto& subview : view->subviews()) {
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(subview)) list.push_back(hud);
    }
    return list;
}

void ProgressHUD::setMode(Mode mode) {
    mode_ = mode;
    // Changing the mode changes the indicator's size and with it the panel, so layout is brought
    // up to date here for `panelFrame()`.
    setNeedsLayout();
    layoutIfNeeded();
}

// Out-of-range values are pulled in, 1.4 becoming 1, so the bar and arc never overshoot. No layout
// is needed because progress does not affect the panel's size.
void ProgressHUD::setProgress(double progress) { progress_ = std::clamp(progress, 0.0, 1.0); }

void ProgressHUD::show(bool) {
    // Outdates every step posted by earlier hides. The rest undoes what a hide may have left
    // behind: the flag, the hidden state and the zero alpha.
    ++generation_;
    hiding_ = false;
    setHidden(false);
    setAlpha(1);
    setNeedsLayout();
    layoutIfNeeded();
}

void ProgressHUD::hide(bool animated) {
    // Keeps a second hide from finishing twice. The flag stays set after hiding is done, so
    // further hides do nothing until `show` clears it.
    if (hiding_) return;
    hiding_ = true;
    if (!animated) {
        finishHiding();
        return;
    }
    // The fade: transparent at once, gone when it would have finished.
    setAlpha(0);
    // `hiding_` alone would not be enough: after hide, show, hide, the first timer would find it
    // true and cut the second fade short. With generations, that timer carries 1 while the HUD is
    // at 2, and it does nothing.
    int generation = generation_;
    std::weak_ptr<View> weak = weak_from_this();
    dispatch::MainQueue::shared().postAfterSeconds(fadeDuration, [weak, generation] {
        auto self = std::static_pointer_cast<ProgressHUD>(weak.lock());
        if (self && self->generation_ == generation && self->hiding_) self->finishHiding();
    });
}

void ProgressHUD::hide(bool animated, double delay) {
    int generation = generation_;
    std::weak_ptr<View> weak = weak_from_this();
    dispatch::MainQueue::shared().postAfterSeconds(delay, [weak, generation, animated] {
        auto self = std::static_pointer_cast<ProgressHUD>(weak.lock());
        // A `show` during the delay cancels this hide; a HUD already hidden by then is caught by
        // the `hiding_` test in `hide`.
        if (self && self->generation_ == generation) self->hide(animated);
    });
}

void ProgressHUD::finishHiding() {
    // The superview may hold the last reference, so without this the HUD could be destroyed by its
    // own removal before the completion block is read. It requires the HUD to be owned by a
    // `shared_ptr`.
    auto keep = shared_from_this();
    if (removeOnHide_)
        removeFromSuperview();
    else
        setHidden(true);
    if (completion_) {
        // Taken out of the member before the call, so it runs once and may itself set a new block.
        // The member is reset explicitly because a moved-from function has an unspecified state.
        auto completion = std::move(completion_);
        completion_ = {};
        completion();
    }
}

void ProgressHUD::layoutSubviews() {
    // Leaves a margin on each side both inside and outside the panel: on a 375 point wide view
    // texts get at most 295 and the panel at most 335.
    double maxWidth = std::max(0.0, bounds().width() - 4 * margin);
    Size unbounded{maxWidth, std::numeric_limits<double>::max()};
    bool hasLabel = !label_->text().empty();
    bool hasDetails = !detailsLabel_->text().empty();
    label_->setHidden(!hasLabel);
    detailsLabel_->setHidden(!hasDetails);
    Size labelSize = hasLabel ? label_->sizeThatFits(unbounded) : Size{};
    Size detailsSize = hasDetails ? detailsLabel_->sizeThatFits(unbounded) : Size{};
    // Rounding up keeps a fraction of a point from being cut off the text; the cap comes
    // afterwards so that rounding cannot exceed the limit.
    labelSize.width = std::min(std::ceil(labelSize.width), maxWidth);
    detailsSize.width = std::min(std::ceil(detailsSize.width), maxWidth);
    labelSize.height = std::ceil(labelSize.height);
    detailsSize.height = std::ceil(detailsSize.height);

    Size indicator{};
    if (mode_ == Mode::DeterminateHorizontalBar)
        indicator = {barWidth, barHeight};
    else if (showsIndicator())
        indicator = {indicatorSize, indicatorSize};

    double width = std::max({indicator.width, labelSize.width, detailsSize.width});
    double height = 0;
    int parts = 0;
    // Empty parts add neither height nor a gap. An indicator of 37 with a 20 point label gives 57
    // plus one gap of 4, so 61, and a panel 101 high.
    for (double h : {indicator.height, labelSize.height, detailsSize.height}) {
        if (h <= 0) continue;
        height += h;
        ++parts;
    }
    if (parts > 1) height += (parts - 1) * spacing;
    Size panel{width + 2 * margin, height + 2 * margin};
    // A square panel looks right around a spinner alone.
    if (parts == 1 && showsIndicator()) panel.width = panel.height = std::max(panel.width, panel.height);
    panel_ = Rect(std::round((bounds().width() - panel.width) / 2), std::round((bounds().height() - panel.height) / 2),
                  panel.width, panel.height);

    // Follows the same order and gaps as the height sum above. The indicator has no view of its
    // own; `drawContent` paints it in the space skipped here.
    double y = panel_.minY() + margin;
    if (indicator.height > 0) y += indicator.height + spacing;
    if (hasLabel) {
        label_->setFrame({bounds().width() / 2 - labelSize.width / 2, y, labelSize.width, labelSize.height});
        y += labelSize.height + spacing;
    }
    if (hasDetails) {
        detailsLabel_->setFrame(
            {bounds().width() / 2 - detailsSize.width / 2, y, detailsSize.width, detailsSize.height});
    }
}

void ProgressHUD::drawContent(Painter& painter) {
    // Text may have changed since the last layout.
    layoutSubviews();
    painter.fillRect(panel_, panelColor, 5);
    if (!showsIndicator()) return;
    cairo_t* cr = painter.cairo();
    double cx = panel_.midX();
    double top = panel_.minY() + margin;
    if (mode_ == Mode::DeterminateHorizontalBar) {
        Rect bar(cx - barWidth / 2, top, barWidth, barHeight);
        painter.strokeRect(bar, Color::white(), 1, barHeight / 2);
        // Inset by 2 on every side within the outline: at progress 0.5 the fill is 116 * 0.5 = 58
        // wide and 6 high.
        Rect fill(bar.x() + 2, bar.y() + 2, (barWidth - 4) * progress_, barHeight - 4);
        if (fill.width() > 0) painter.fillRect(fill, Color::white(), fill.height() / 2);
        return;
    }
    double cy = top + indicatorSize / 2;
    // The inset of 2 keeps even the 3 point stroke, which reaches 1.5 beyond the radius, inside
    // the indicator's square.
    double radius = indicatorSize / 2 - 2;
    cairo_save(cr);
    if (mode_ == Mode::Indeterminate) {
        for (int i = 0; i < 12; ++i) {
            double angle = i * M_PI / 6;
            double c = std::cos(angle), s = std::sin(angle);
            // Opacity rises from 0.25 on the first spoke to 1 on the twelfth. The angles depend on
            // nothing but `i`, so each drawing looks the same.
            Color spoke = Color::white().withAlpha(0.25 + 0.75 * i / 11.0);
            painter.drawLine({cx + c * radius * 0.5, cy + s * radius * 0.5}, {cx + c * radius, cy + s * radius}, spoke,
                             3);
        }
    } else {
        // Starts at twelve o'clock and runs clockwise, as y grows downwards: progress 0.25 ends at
        // angle 0, three o'clock.
        double start = -M_PI / 2;
        double end = start + 2 * M_PI * progress_;
        cairo_set_source_rgba(cr, 1, 1, 1, mode_ == Mode::AnnularDeterminate ? 0.1 : 1);
        cairo_set_line_width(cr, mode_ == Mode::AnnularDeterminate ? 3 : 2);
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
        cairo_stroke(cr);
        if (progress_ > 0) {
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_new_path(cr);
            if (mode_ == Mode::AnnularDeterminate) {
                cairo_set_line_width(cr, 3);
                cairo_arc(cr, cx, cy, radius, start, end);
                cairo_stroke(cr);
            } else {
                // Starting at the centre makes cairo join it to the arc, giving a pie slice. Its
                // radius is 3 less than the ring's, which leaves a gap inside the outline.
                cairo_move_to(cr, cx, cy);
                cairo_arc(cr, cx, cy, radius - 3, start, end);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
    }
    // Gives back the colour and line width changed above; the bar and text modes return before the
    // matching save.
    cairo_restore(cr);
}

std::string ProgressHUD::describeDetails() const {
    std::string details;
    if (!label_->text().empty()) details += "text=\"" + label_->text() + "\"";
    if (!detailsLabel_->text().empty())
        details += std::string(details.empty() ? "" : " ") + "details=\"" + detailsLabel_->text() + "\"";
    return details;
}

}  // namespace ui
