/*
 * Builds animations that turn timed progress into a point on a path, using the progress its base
 * class works out.
 */
#include "ui/controllers/KeyframeAnimation.h"

namespace ui {

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    auto animation = std::make_shared<KeyframeAnimation>();
    animation->setKeyPath(std::move(keyPath));
    return animation;
}

std::shared_ptr<LayerAnimation> KeyframeAnimation::copy() const { return std::make_shared<KeyframeAnimation>(*this); }

std::optional<Point> KeyframeAnimation::pointAt(dispatch::TimePoint now) const {
    // Without a path there is no point, however far the time has run.
    if (!path_) return std::nullopt;
    return path_->pointAtFraction(progressAt(now));
}

}  // namespace ui
