#pragma once

#include <cstddef>
#include <optional>
#include <string>

typedef struct _JSCValue JSCValue;

namespace web {

// How much a page message's body may hold, and the walk that checks it without
// converting it. A body is measured in units: every value counts one, a text (a
// member's name included) one more per UTF-16 unit, and a text object or typed
// array one per element. The walk stops as soon as a limit is passed, so it does
// bounded work on any value, a cyclic or very deeply nested one included.
//
// The same walk runs twice: in each frame before a message is posted, so that an
// oversize body never leaves the page, and on the app's side before a message's
// body is converted, for a page that posts around the frame script.
class MessageBodyLimit {
public:
    // Far above what the page messages need (a gallery of some hundred picture
    // addresses is a few ten thousand units), far below what could hold up the app.
    static constexpr size_t maxUnits = 256 * 1024;
    // Members and elements nested deeper than this.
    static constexpr int maxDepth = 64;

    enum class Refusal { tooLarge, tooDeep, unreadable };

    // A script expression whose value is the walk: function (body) answering "" when the
    // body is within the limits, else "size" or "depth". It captures the built-ins it
    // uses when evaluated, so a page's later changes to them do not reach it.
    static const std::string& measureScript();
    // The walk over a value the engine handed over, run in the value's own script context.
    static std::optional<Refusal> check(JSCValue* value);
    // The walk's or a frame's answer: none for "", else what it refused.
    static std::optional<Refusal> refusalNamed(const std::string& answer);
    // What a console line says about a refused body.
    static std::string describe(Refusal refusal);
};

}  // namespace web
