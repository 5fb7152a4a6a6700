#pragma once

#include <optional>

#include "foundation/Json.h"

typedef struct _JSCValue JSCValue;

namespace web {

// A script value as the app's JSON value: undefined and null become null,
// numbers, strings, Booleans, arrays and plain objects convert as JSON does.
// nullopt for what JSON cannot hold (a function, a symbol, a cycle).
std::optional<foundation::Json> jsValueToJsonValue(JSCValue* value);
// As above, with null for what JSON cannot hold.
foundation::Json jsValueToJson(JSCValue* value);

}  // namespace web
