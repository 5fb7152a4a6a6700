#pragma once

namespace ui {

// How a layer animation's progress follows time: a cubic Bézier from (0, 0) to
// (1, 1) through two control points, as the platform's named curves define them.
class TimingFunction {
public:
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // What an animation without a timing function of its own uses.
    static TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }

    TimingFunction(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    // The progress at the fraction `time` of the duration; both run from 0 to 1 (clamped).
    double progressAt(double time) const;

    bool operator==(const TimingFunction&) const = default;

private:
    double x1_, y1_, x2_, y2_;
};

}  // namespace ui
