/*
 * Steps through an animation's frames with one single-use timer at a time. scheduleNext() waits
 * out the current frame's delay, then advance() shows the next frame and schedules again. The
 * timer is also the state: the view counts as animating exactly while timer_ is set.
 */
#include "kits/GifView.h"

#include "ui/graphics/Painter.h"

namespace kits {

GifView::GifView(ui::Rect frame) : ui::ImageView(frame) {}

GifView::~GifView() {
    if (timer_) timer_->invalidate();
}

void GifView::setAnimatedImage(std::shared_ptr<AnimatedImage> image) {
    // Read before stopAnimating(), which clears the timer this answer comes from.
    const bool wasAnimating = isAnimating();
    stopAnimating();
    animated_ = std::move(image);
    playsDone_ = 0;
    showFrame(0);
    if (wasAnimating) startAnimating();
}

void GifView::showFrame(std::size_t index) {
    index_ = index;
    setImage(animated_ ? animated_->frame(index).image : nullptr);
}

void GifView::startAnimating() {
    if (isAnimating() || !animated_ || animated_->frameCount() < 2) return;
    playsDone_ = 0;
    scheduleNext();
}

void GifView::stopAnimating() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void GifView::scheduleNext() {
    // The timer holds the view weakly, so a pending frame does not keep it alive.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = dispatch::MainQueue::shared().scheduleTimer(
        dispatch::seconds(animated_->frame(index_).delay), false, [weak](dispatch::Timer&) {
            if (auto self = std::static_pointer_cast<GifView>(weak.lock())) self->advance();
        });
}

void GifView::advance() {
    // Cleared first, so a view that rests here no longer counts as animating.
    timer_.reset();
    std::size_t next = index_ + 1;
    // With three frames and a loop count of 2, the first pass ends in a wrap to 0 and the second
    // stops at index 2.
    if (next == animated_->frameCount()) {
        ++playsDone_;
        // A finite animation rests on its last frame, as browsers leave it.
        if (animated_->loopCount() > 0 && playsDone_ >= animated_->loopCount()) return;
        next = 0;
    }
    showFrame(next);
    scheduleNext();
}

void GifView::drawContent(ui::Painter& painter) {
    if (animated_) {
        painter.drawImage(*animated_->frame(index_).image, bounds(), contentMode());
    } else {
        ui::ImageView::drawContent(painter);
    }
}

std::string GifView::describeDetails() const {
    if (!animated_) return ui::ImageView::describeDetails();
    return "frame=" + std::to_string(index_ + 1) + "/" + std::to_string(animated_->frameCount()) +
           (isAnimating() ? " animating" : "");
}

}  // namespace kits
