#include "foundation/Dates.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace foundation {

double Dates::nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int64_t Dates::nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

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
