#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

// The JSON reader: a read-only view of a parsed value whose look-ups and
// accessors never fail. A missing member, an index past the end or a look-up
// on a value of the wrong kind gives a missing value, so chains such as
// reply["data"]["user"]["nick"].string() are safe; every accessor answers an
// empty default when the value is missing or of another kind.
//
// Number and text conversions, decided once for every caller:
//   integer():     a JSON integer; a float truncated toward zero (1.5 -> 1, -1.5 -> -1);
//                  text such as "12", Booleans and everything else -> 0.
//   doubleValue(): any JSON number; everything else -> 0.
//   boolean():     true for JSON true and for a nonzero number; false for all else,
//                  including the text "true".
//   string():      the text of a JSON string only; a number is not turned into text
//                  (rawString() gives its JSON text).
class Json {
public:
    // A JSON null.
    Json();
    Json(nlohmann::json value);

    // Accepts top-level fragments ("12", "\"text\"", "true", "null"). On failure
    // the error text, when asked for, says where parsing stopped.
    static std::optional<Json> parse(std::string_view text, std::string* error = nullptr);
    static std::optional<Json> parse(const std::vector<uint8_t>& bytes, std::string* error = nullptr);

    Json operator[](std::string_view name) const;
    Json operator[](const char* name) const { return (*this)[std::string_view(name)]; }
    Json operator[](const std::string& name) const { return (*this)[std::string_view(name)]; }
    Json operator[](size_t index) const;
    Json operator[](int index) const;

    std::string string() const;
    int64_t integer() const;
    double doubleValue() const;
    bool boolean() const;
    std::vector<Json> array() const;
    // The members of an object in key order; empty when not an object.
    std::vector<std::pair<std::string, Json>> members() const;

    // False for a missing member or index; true for any present value, JSON null included.
    bool exists() const { return node_ != nullptr; }
    bool isNull() const;  // a JSON null or a missing value
    bool isObject() const;
    bool isArray() const;
    bool isString() const;
    bool isNumber() const;
    bool isBool() const;

    // A string as it stands (no quotes); an object or array as compact JSON;
    // a number or Boolean as its JSON text; "" for null or missing.
    std::string rawString() const;
    // JSON text ("null" when missing); indent < 0 is compact. Invalid UTF-8 is replaced, never thrown.
    std::string dump(int indent = -1) const;
    // The wrapped value (a null value when missing).
    const nlohmann::json& raw() const;

private:
    Json(std::shared_ptr<const nlohmann::json> root, const nlohmann::json* node)
        : root_(std::move(root)), node_(node) {}

    std::shared_ptr<const nlohmann::json> root_;  // keeps node_ alive
    const nlohmann::json* node_ = nullptr;        // nullptr: missing
};

}  // namespace foundation
