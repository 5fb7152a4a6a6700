/*
 * Plain value types for positions, sizes, rectangles, edge margins and affine transforms, in
 * double precision. A rectangle is stored as origin and size, and its far edges and centre are
 * worked out on demand, so no cached value can fall out of step. Operations return new values and
 * leave their operands unchanged. Equality is exact on each component, with no rounding tolerance.
 */
#pragma once

#include <cmath>

namespace ui {

// Points, as the view tree measures everything.
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // The left and top edges are inside, the right and bottom ones are not, so a point on the
    // border shared by two adjoining rects belongs to just one of them.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    // Negative insets grow the rect. Nothing stops at zero: a width of 10 inset by 6 becomes -2,
    // which isEmpty() reports as empty.
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

inline Rect insetRect(const Rect& r, const EdgeInsets& e) {
    return {r.x() + e.left, r.y() + e.top, r.width() - e.left - e.right, r.height() - e.top - e.bottom};
}

// An affine transform [a b 0; c d 0; tx ty 1], applied as x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform rotation(double radians) {
        double s = std::sin(radians), co = std::cos(radians);
        return {co, s, -s, co, 0, 0};
    }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

    // Exact comparison: a rotation by 2 * M_PI is not the identity, because its computed sine is
    // tiny but not zero.
    bool isIdentity() const { return *this == AffineTransform{}; }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This transform followed by `t`.
    AffineTransform concat(const AffineTransform& t) const {
        // Order matters: scale(2, 2) followed by translation(10, 0) takes x = 1 to 12, the reverse
        // order takes it to 22.
        return {a * t.a + b * t.c,      a * t.b + b * t.d,      c * t.a + d * t.c,
                c * t.b + d * t.d,      tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    bool operator==(const AffineTransform&) const = default;
};

}  // namespace ui
