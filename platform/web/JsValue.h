#pragma once

#include <memory>
#include <optional>

#include "foundation/Json.h"

typedef struct _JSCValue JSCValue;

namespace web {

// Owns one reference to a script value.
struct JsValueUnref {
    void operator()(JSCValue* value) const;
};
using OwnedJsValue = std::unique_ptr<JSCValue, JsValueUnref>;

// A script value as the app's JSON value: undefined and null become null,
// numbers, strings, Booleans, arrays and plain objects convert as JSON does.
// nullopt for what JSON cannot hold (a function, a symbol, a cycle).
std::optional<foundation::Json> jsValueToJsonValue(JSCValue* value);
// As above, with null for what JSON cannot hold.
foundation::Json jsValueToJson(JSCValue* value);

}  // namespace web
