#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/graphics/Color.h"
#include "ui/graphics/Geometry.h"
#include "ui/controllers/LayerAnimation.h"

namespace ui {

// The drawing properties of a view's backing layer: rounded corners, a border
// drawn inside the edge, clipping of content and subviews, and a drop shadow;
// and the animations running on it.
struct Layer {
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    bool masksToBounds = false;
    Color shadowColor = Color::black();
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;

    // Starts a copy of `animation` now on the main queue's clock, in place of
    // any animation under the same key.
    void addAnimation(const LayerAnimation& animation, const std::string& key);
    // The running copy under `key`; none once it has run its course (unless it
    // is kept on completion) or was removed.
    std::shared_ptr<const LayerAnimation> animationForKey(const std::string& key) const;
    // The keys of the running animations, in key order.
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();

private:
    bool isRunning(const LayerAnimation& animation) const;

    std::map<std::string, std::shared_ptr<LayerAnimation>> animations_;
};

}  // namespace ui
