#pragma once

#include <memory>

#include "ui/graphics/Geometry.h"
#include "ui/controls/GestureRecognizer.h"

namespace ui {

// Recognises a finger dragged across its view: Began when it starts moving,
// Changed as it moves, Ended when it lifts. The translation is how far it has
// moved since it began, in points.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    Point translation() const { return translation_; }

    // A drag on `view` by `translation` as a person makes it: the first enabled pan
    // recogniser on the view or, failing that, on its nearest ancestor that has one
    // hears Began (no movement yet), Changed (moved by translation) and Ended. False
    // when none could.
    static bool simulatePan(const std::shared_ptr<View>& view, Point translation);

private:
    bool drive(Point translation);

    Point translation_;
};

}  // namespace ui
