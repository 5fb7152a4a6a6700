#include "foundation/Dates.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "dispatch/WallClock.h"

namespace foundation {

double Dates::nowSeconds() { return dispatch::WallClock::now(); }

int64_t Dates::nowMilliseconds() { return static_cast<int64_t>(std::floor(dispatch::WallClock::now() * 1000.0)); }

std::string Dates::localDayString(double secondsSince1970) {
    if (!std::isfinite(secondsSince1970)) return {};
    auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    char text[16];
    if (std::strftime(text, sizeof text, "%Y%m%d", &local) == 0) return {};
    return text;
}

}  // namespace foundation
