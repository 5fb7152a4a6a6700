/*
 * Reads the process's wall clock and turns moments into local-time text. Both formatters floor the
 * moment to a whole second, convert it with the reentrant localtime_r, and return an empty string
 * when the moment is not finite or cannot be converted.
 */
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

std::string Dates::localDateString(double secondsSince1970, std::string_view pattern) {
    if (!std::isfinite(secondsSince1970)) return {};
    auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    struct Field {
        std::string_view token;
        int value;
        int width;
    };
    // The struct tm counts years from 1900 and months from 0, hence the two offsets.
    const Field fields[] = {{"yyyy", local.tm_year + 1900, 4}, {"MM", local.tm_mon + 1, 2}, {"dd", local.tm_mday, 2},
                            {"HH", local.tm_hour, 2},          {"mm", local.tm_min, 2},     {"ss", local.tm_sec, 2}};
    std::string text;
    for (std::size_t i = 0; i < pattern.size();) {
        const Field* match = nullptr;
        for (const auto& field : fields) {
            // Matching is case-sensitive, which keeps "MM" (month) apart from "mm" (minute). No
            // token is a prefix of another, so at most one fits at a position.
            if (pattern.substr(i, field.token.size()) == field.token) match = &field;
        }
        if (!match) {
            text += pattern[i++];
            continue;
        }
        std::string digits = std::to_string(match->value);
        // Pads but never cuts: 7 at width 2 becomes "07".
        if (digits.size() < static_cast<std::size_t>(match->width)) digits.insert(0, match->width - digits.size(), '0');
        text += digits;
        i += match->token.size();
    }
    return text;
}

}  // namespace foundation
