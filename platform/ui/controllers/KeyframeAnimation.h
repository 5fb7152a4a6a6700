#pragma once

#include <optional>

#include "ui/graphics/BezierPath.h"
#include "ui/controllers/LayerAnimation.h"

namespace ui {

// A key-frame animation of a point property ("position") along a path.
class KeyframeAnimation : public LayerAnimation {
public:
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath);

    std::shared_ptr<LayerAnimation> copy() const override;

    const std::optional<BezierPath>& path() const { return path_; }
    void setPath(std::optional<BezierPath> path) { path_ = std::move(path); }

    // The point presented at `now`; absent without a path.
    std::optional<Point> pointAt(dispatch::TimePoint now) const;

private:
    std::optional<BezierPath> path_;
};

}  // namespace ui
