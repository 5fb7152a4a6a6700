/*
 * Converts script values to the app's JSON by having the engine serialise them to text and parsing
 * that text again. Null, undefined and functions are settled before serialising.
 */
#include "web/JsValue.h"

#include <jsc/jsc.h>

namespace web {

void JsValueUnref::operator()(JSCValue* value) const { g_object_unref(value); }

std::optional<foundation::Json> jsValueToJsonValue(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return foundation::Json();
    if (jsc_value_is_function(value)) return std::nullopt;
    gchar* text = jsc_value_to_json(value, 0);
    if (!text) {
        // A failed conversion leaves its exception on the context; it is not the page's.
        if (JSCContext* context = jsc_value_get_context(value)) jsc_context_clear_exception(context);
        return std::nullopt;
    }
    auto parsed = foundation::Json::parse(text);
    g_free(text);
    return parsed;
}

foundation::Json jsValueToJson(JSCValue* value) {
    auto converted = jsValueToJsonValue(value);
    // Here a real null and an unconvertible value look alike; a caller that must tell them apart
    // uses jsValueToJsonValue.
    return converted ? *converted : foundation::Json();
}

}  // namespace web
