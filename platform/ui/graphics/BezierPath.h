#pragma once

#include <vector>

#include "ui/graphics/Geometry.h"

namespace ui {

// A path of straight and cubic segments, as a layer animation follows it. Main thread only.
class BezierPath {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo };
    struct Element {
        ElementType type = ElementType::MoveTo;
        Point point;                         // where the element ends
        Point controlPoint1, controlPoint2;  // for CurveTo only
        bool operator==(const Element&) const = default;
    };

    void moveToPoint(Point point);
    void addLineToPoint(Point point);
    void addCurveToPoint(Point endPoint, Point controlPoint1, Point controlPoint2);

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // Where the last element ended; the origin for an empty path.
    Point currentPoint() const;

    // The point at `fraction` (0 to 1, clamped) of the path, giving each drawing
    // segment an equal share and running each curve by its own parameter, the
    // way a linear key-frame animation along the path moves. A path without
    // drawing segments answers its current point.
    Point pointAtFraction(double fraction) const;

    bool operator==(const BezierPath&) const = default;

private:
    std::vector<Element> elements_;
};

}  // namespace ui
