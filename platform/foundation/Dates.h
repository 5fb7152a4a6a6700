#pragma once

#include <cstdint>
#include <string>

namespace foundation {

class Dates {
public:
    // Wall-clock time in seconds since 1970, from the process's one wall clock.
    static double nowSeconds();
    // Milliseconds since 1970, as the platform's APIs count.
    static int64_t nowMilliseconds();
    // The calendar day of a moment in the local time zone, as "yyyyMMdd".
    static std::string localDayString(double secondsSince1970);
};

}  // namespace foundation
