/*
 * Records a path as a list of elements and finds points along it. An element stores only where it
 * ends, so a segment's start is the end of the element before it, and a walk over the list has to
 * carry that point along.
 */
#include "ui/graphics/BezierPath.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Evaluates the cubic Bernstein form; the four weights sum to 1, giving p0 at t = 0 and p3 at t =
// 1.
Point cubic(Point p0, Point p1, Point p2, Point p3, double t) {
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

}  // namespace

void BezierPath::moveToPoint(Point point) { elements_.push_back({ElementType::MoveTo, point, {}, {}}); }

void BezierPath::addLineToPoint(Point point) { elements_.push_back({ElementType::LineTo, point, {}, {}}); }

void BezierPath::addCurveToPoint(Point endPoint, Point controlPoint1, Point controlPoint2) {
    elements_.push_back({ElementType::CurveTo, endPoint, controlPoint1, controlPoint2});
}

Point BezierPath::currentPoint() const { return elements_.empty() ? Point{} : elements_.back().point; }

Point BezierPath::pointAtFraction(double fraction) const {
    std::size_t segments = std::count_if(elements_.begin(), elements_.end(),
                                         [](const Element& e) { return e.type != ElementType::MoveTo; });
    if (segments == 0) return currentPoint();
    double position = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(segments);
    // With 4 segments, fraction 0.6 gives position 2.4: segment 2 at t = 0.4. Fraction 1 gives
    // position 4, which the limit turns into segment 3 at t = 1, the path's end.
    std::size_t wanted = std::min(static_cast<std::size_t>(std::floor(position)), segments - 1);
    double t = position - static_cast<double>(wanted);

    Point start;
    std::size_t index = 0;
    for (const auto& element : elements_) {
        if (element.type == ElementType::MoveTo) {
            // A move takes no share of the fraction; it only sets where the next segment starts.
            start = element.point;
            continue;
        }
        if (index++ == wanted) {
            if (element.type == ElementType::LineTo) return lerp(start, element.point, t);
            return cubic(start, element.controlPoint1, element.controlPoint2, element.point, t);
        }
        start = element.point;
    }
    return currentPoint();
}

}  // namespace ui
