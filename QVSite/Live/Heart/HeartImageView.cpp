/*
 * Picks a heart picture at random and runs its single flight as several overlapping animations.
 * The constructor chooses the picture; animateInView starts the bloom, the tilt, the rise along a
 * curve and the fade together, and the end of the fade removes the view. All chance comes from
 * random_, so a source passed in by the caller decides picture and path.
 */
#include "QVSite/Live/Heart/HeartImageView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "ui/controllers/Animation.h"
#include "ui/graphics/BezierPath.h"
#include "ui/graphics/Image.h"

namespace QVSite {

namespace {

constexpr double kBloomDuration = 0.5;
constexpr double kFlightDuration = 6;

std::uint32_t systemRandom(std::uint32_t bound) {
    // For a bound of 0, bound - 1 would wrap round to 4294967295 and the whole range would be
    // drawn from.
    if (bound == 0) return 0;
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine);
}

}  // namespace

HeartImageView::HeartImageView(ui::Rect frame, RandomSource random)
    : ui::ImageView(frame),
      imageNameArray_{"ic_hartL_o", "ic_hartL_pink", "ic_hartL_p", "ic_hartL_y", "ic_hartL_b"},
      random_(random ? std::move(random) : RandomSource(systemRandom)) {
    // The clamp keeps the index valid if a supplied source ignores its bound: with five names, a
    // returned 9 becomes 4.
    auto index =
        std::min<std::size_t>(random_(static_cast<std::uint32_t>(imageNameArray_.size())), imageNameArray_.size() - 1);
    imageName_ = imageNameArray_[index];
    setImage(ui::Image::named(imageName_));
}

const std::shared_ptr<ui::KeyframeAnimation>& HeartImageView::keyFrameAnimation() {
    if (!keyFrameAnimation_) {
        keyFrameAnimation_ = ui::KeyframeAnimation::animationWithKeyPath("position");
        keyFrameAnimation_->setTimingFunction(ui::TimingFunction::linear());
    }
    return keyFrameAnimation_;
}

std::uint32_t HeartImageView::randomBelow(double bound) {
    // Written as a negation so that NaN is caught along with zero, negatives and fractions below
    // 1. The random source is not called in this case.
    if (!(bound >= 1)) return 0;
    // Capped at the largest 32-bit value because converting a larger double would be undefined. A
    // bound of 7.9 becomes 7, so results run from 0 to 6.
    double whole = std::min(std::floor(bound), 4294967295.0);
    return std::min(random_(static_cast<std::uint32_t>(whole)), static_cast<std::uint32_t>(whole) - 1);
}

void HeartImageView::animateInView(const std::shared_ptr<ui::View>& view) {
    auto self = std::static_pointer_cast<HeartImageView>(shared_from_this());
    double w = bounds().width();
    ui::Point c = center();
    double h = view ? view->bounds().height() : 0;

    // Bloom.
    setTransform(ui::AffineTransform::scale(0, 0));
    setAlpha(0);
    ui::animate(kBloomDuration, 0, 0.6, 0.8, ui::AnimationOptions::CurveEaseOut, [self] {
        self->setTransform(ui::AffineTransform::identity());
        self->setAlpha(0.9);
    });

    // Sway.
    double direction = 1 - 2 * static_cast<double>(randomBelow(2));
    double factor = randomBelow(10);
    ui::animate(kFlightDuration, [self, direction, factor] {
        // With factor from 0 to 9 the divisor runs from 16 to 17.8, a tilt of about 11.3 down to
        // 10.1 degrees.
        self->setTransform(ui::AffineTransform::rotation(direction * std::numbers::pi / (16 + 0.2 * factor)));
    });

    // Rise.
    ui::BezierPath path;
    path.moveToPoint(c);
    // In a view 600 high the flight ends between 100 and 249 points from the top, as h / 6 is 100
    // and the draw lies below 150.
    ui::Point end{c.x + direction * randomBelow(2 * w), h / 6 + randomBelow(h / 4)};
    double turn = 1 - 2 * static_cast<double>(randomBelow(2));
    double dx = turn * (w / 2 + randomBelow(2 * w));
    double dy = std::max({end.y, static_cast<double>(randomBelow(8 * w)), w});
    // The control points lie on opposite sides of the start, the second twice as far out, which
    // bends the path into an S.
    path.addCurveToPoint(end, {c.x + dx, h - dy}, {c.x - 2 * dx, dy - 200});
    auto& rise = keyFrameAnimation();
    rise->setPath(path);
    // Ending at 150 in a view 600 high adds 0.25 seconds. The rise thus outlasts the fade, and the
    // heart is still moving when it vanishes. Without a height the division is skipped.
    rise->setDuration(kFlightDuration + (h > 0 ? end.y / h : 0));
    layer().addAnimation(*rise, "positionOnPath");

    // Fade, then leave.
    ui::animate(
        kFlightDuration, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

}  // namespace QVSite
