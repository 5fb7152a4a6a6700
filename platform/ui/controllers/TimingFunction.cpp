#include "ui/controllers/TimingFunction.h"

#include <algorithm>

namespace ui {

namespace {

// One coordinate of the curve whose inner control values are p1 and p2.
double coordinate(double p1, double p2, double t) {
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

double TimingFunction::progressAt(double time) const {
    double x = std::clamp(time, 0.0, 1.0);
    if (x == 0 || x == 1) return x;
    // x(t) rises monotonically for control values in [0, 1]: bisect for the parameter.
    double low = 0, high = 1, t = x;
    for (int i = 0; i < 60; ++i) {
        t = (low + high) / 2;
        if (coordinate(x1_, x2_, t) < x)
            low = t;
        else
            high = t;
    }
    return coordinate(y1_, y2_, t);
}

}  // namespace ui
