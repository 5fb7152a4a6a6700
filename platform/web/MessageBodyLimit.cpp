/*
 * Measures a script value with a JavaScript walk and turns the walk's text answer into a Refusal
 * or none. The limits are written into the script's source from the class constants, so each place
 * that evaluates it applies the same numbers. On the app's side the compiled walk is kept in the
 * value's context and reused by later checks. Failures to evaluate or call it count as unreadable,
 * so a body passes only on an explicit empty answer.
 */
#include "web/MessageBodyLimit.h"

#include <jsc/jsc.h>

#include "web/JsValue.h"

namespace web {

namespace {

// Where the walk is kept in a script context of the app's side once evaluated there.
constexpr const char* kMeasureName = "__qvMeasureMessageBody";

// The walk keeps its own stack, so deep nesting cannot exhaust the script engine's call stack. For
// ["ab", {"k": 1}] the array costs 1, "ab" 3, the object 1, its name "k" 2 and the number 1, 8
// units in all. An array's length is tested before its elements are pushed. The body is at depth 0
// and an object or array at depth 64 is refused, which also ends a cycle. A DataView has no
// element count: the getter throws and nothing is added.
std::string makeMeasureScript() {
    return R"JS((function () {
  "use strict";
  var apply = Reflect.apply;
  var isArray = Array.isArray;
  var isView = ArrayBuffer.isView;
  var hasOwn = Object.prototype.hasOwnProperty;
  var tagOf = Object.prototype.toString;
  var textOf = String.prototype.valueOf;
  var elementsOf = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), "length").get;
  var maxUnits = )JS" +
           std::to_string(MessageBodyLimit::maxUnits) + R"JS(;
  var maxDepth = )JS" +
           std::to_string(MessageBodyLimit::maxDepth) + R"JS(;
  return function measure(body) {
    var values = [body], depths = [0], top = 1, units = 0;
    while (top > 0) {
      top -= 1;
      var value = values[top], depth = depths[top];
      values[top] = undefined;
      units += 1;
      if (typeof value === "string") units += value.length;
      if (units > maxUnits) return "size";
      if (value === null || typeof value !== "object") continue;
      if (depth >= maxDepth) return "depth";
      if (isArray(value)) {
        var length = value.length;
        if (units + length > maxUnits) return "size";
        for (var i = length - 1; i >= 0; i -= 1) {
          values[top] = value[i];
          depths[top] = depth + 1;
          top += 1;
        }
        continue;
      }
      // Text objects and typed arrays travel as one member per element.
      if (apply(tagOf, value, []) === "[object String]") {
        units += apply(textOf, value, []).length;
      } else if (isView(value)) {
        try { units += apply(elementsOf, value, []); } catch (e) {}
      } else {
        for (var key in value) {
          units += 1 + key.length;
          if (units > maxUnits) return "size";
          if (!apply(hasOwn, value, [key])) continue;
          values[top] = value[key];
          depths[top] = depth + 1;
          top += 1;
        }
      }
      if (units > maxUnits) return "size";
    }
    return "";
  };
})())JS";
}

}  // namespace

const std::string& MessageBodyLimit::measureScript() {
    static const std::string script = makeMeasureScript();
    return script;
}

std::optional<MessageBodyLimit::Refusal> MessageBodyLimit::check(JSCValue* value) {
    // No value means nothing to measure, so it counts as within the limits.
    if (!value) return std::nullopt;
    JSCContext* context = jsc_value_get_context(value);
    OwnedJsValue measure(jsc_context_get_value(context, kMeasureName));
    if (!measure || !jsc_value_is_function(measure.get())) {
        measure.reset(jsc_context_evaluate(context, measureScript().c_str(), -1));
        if (!measure || !jsc_value_is_function(measure.get())) {
            jsc_context_clear_exception(context);
            return Refusal::unreadable;
        }
        jsc_context_set_value(context, kMeasureName, measure.get());
    }
    // Clears what earlier script left behind, so that the exception test after the call sees only
    // the walk's own failure, for example a getter in the body that throws.
    jsc_context_clear_exception(context);
    OwnedJsValue answer(jsc_value_function_call(measure.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    if (jsc_context_get_exception(context) || !answer || !jsc_value_is_string(answer.get())) {
        jsc_context_clear_exception(context);
        return Refusal::unreadable;
    }
    char* text = jsc_value_to_string(answer.get());
    // A null text must not become an empty string, because refusalNamed reads that as accepted.
    auto refusal = refusalNamed(text ? text : "unreadable");
    g_free(text);
    return refusal;
}

std::optional<MessageBodyLimit::Refusal> MessageBodyLimit::refusalNamed(const std::string& answer) {
    if (answer.empty()) return std::nullopt;
    if (answer == "size") return Refusal::tooLarge;
    if (answer == "depth") return Refusal::tooDeep;
    // An answer outside the known words is a refusal too, so a new word in the script needs a case
    // here.
    return Refusal::unreadable;
}

std::string MessageBodyLimit::describe(Refusal refusal) {
    switch (refusal) {
        case Refusal::tooLarge:
            return "its body is larger than " + std::to_string(maxUnits) + " units";
        case Refusal::tooDeep:
            return "its body is nested deeper than " + std::to_string(maxDepth) + " levels";
        case Refusal::unreadable:
            break;
    }
    return "its body cannot be measured";
}

}  // namespace web
