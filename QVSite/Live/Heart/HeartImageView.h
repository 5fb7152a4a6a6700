#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/views/ImageView.h"
#include "ui/controllers/KeyframeAnimation.h"

namespace QVSite {

// A heart of one of five colours, picked at random, that blooms, sways and
// floats upwards along a random curve while it fades, then removes itself.
class HeartImageView : public ui::ImageView {
public:
    // A uniformly random whole number below the bound (0 for a bound of 0).
    using RandomSource = std::function<std::uint32_t(std::uint32_t bound)>;

    explicit HeartImageView(ui::Rect frame = {}, RandomSource random = {});
    static std::shared_ptr<HeartImageView> create(ui::Rect frame = {}, RandomSource random = {}) {
        return std::make_shared<HeartImageView>(frame, std::move(random));
    }
    std::string className() const override { return "HeartImageView"; }

    const std::vector<std::string>& imageNameArray() const { return imageNameArray_; }
    // The name of the picture drawn at creation; assigning it does not change the picture.
    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }
    // Made on the first flight.
    const std::shared_ptr<ui::KeyframeAnimation>& keyFrameAnimation();

    // Lets the heart fly in `view`, its superview.
    void animateInView(const std::shared_ptr<ui::View>& view);

private:
    // r(n) of the flight: n is cut to a whole number first.
    std::uint32_t randomBelow(double bound);

    std::vector<std::string> imageNameArray_;
    std::shared_ptr<ui::KeyframeAnimation> keyFrameAnimation_;
    std::string imageName_ = "ic_hartL_b";
    RandomSource random_;
};

}  // namespace QVSite
