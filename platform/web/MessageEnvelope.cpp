/*
 * Opens a posted script value into its parts, checking the secret before it reads any other
 * envelope member. Text members pass through boundedText, so they are measured before being
 * copied, while the body stays an unconverted script value.
 */
#include "web/MessageEnvelope.h"

#include <jsc/jsc.h>

namespace web {

namespace {

OwnedJsValue member(JSCValue* object, const char* name) {
    return OwnedJsValue(jsc_value_object_get_property(object, name));
}

std::optional<std::string> memberText(JSCValue* object, const char* name) {
    return MessageEnvelope::boundedText(member(object, name).get());
}

}  // namespace

std::optional<std::string> MessageEnvelope::boundedText(JSCValue* value) {
    if (!value || !jsc_value_is_string(value) || MessageBodyLimit::check(value)) return std::nullopt;
    char* text = jsc_value_to_string(value);
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

MessageEnvelope MessageEnvelope::open(JSCValue* value, const std::string& secret) {
    MessageEnvelope envelope;
    // The whole value is the body until the secret matches, so both early returns hand it on
    // unsealed. The added reference balances the one OwnedJsValue releases.
    envelope.body.reset(value ? JSC_VALUE(g_object_ref(value)) : nullptr);
    if (!value || !jsc_value_is_object(value) || jsc_value_is_array(value)) return envelope;
    // A missing or non-text member yields nullopt, which compares unequal to every string.
    if (memberText(value, "qvFrameToken") != secret) return envelope;
    envelope.sealed = true;
    envelope.kind = memberText(value, "kind").value_or("");
    OwnedJsValue isMainFrame = member(value, "isMainFrame");
    envelope.frame.isMainFrame = jsc_value_is_boolean(isMainFrame.get()) && jsc_value_to_boolean(isMainFrame.get());
    envelope.frame.url = memberText(value, "url").value_or("");
    envelope.body = member(value, "body");
    if (auto refused = memberText(value, "refused")) envelope.refusal = MessageBodyLimit::refusalNamed(*refused);
    return envelope;
}

}  // namespace web
