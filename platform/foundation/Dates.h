#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

class Dates {
public:
    // Wall-clock time in seconds since 1970, from the process's one wall clock.
    static double nowSeconds();
    // Milliseconds since 1970, as the platform's APIs count.
    static int64_t nowMilliseconds();
    // The calendar day of a moment in the local time zone, as "yyyyMMdd".
    static std::string localDayString(double secondsSince1970);
    // A moment in the local time zone by a date pattern of the platform's kind:
    // "yyyy", "MM", "dd", "HH", "mm" and "ss" become the zero-padded fields, any
    // other character stays as it is. Empty for a moment that is not finite.
    static std::string localDateString(double secondsSince1970, std::string_view pattern);
};

}  // namespace foundation
