#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace foundation {

// One value of a property list: absent, text, Boolean, integer, real, array or dictionary.
// Dates and data are not read and count as absent.
class PlistValue {
public:
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue, std::less<>>;
    enum class Kind { absent, text, boolean, integer, real, array, dictionary };

    PlistValue() = default;
    explicit PlistValue(std::string text) : value_(std::move(text)) {}
    explicit PlistValue(bool value) : value_(value) {}
    explicit PlistValue(int64_t value) : value_(value) {}
    explicit PlistValue(double value) : value_(value) {}
    explicit PlistValue(Array array) : value_(std::move(array)) {}
    explicit PlistValue(Dictionary dictionary) : value_(std::move(dictionary)) {}

    // Parses an XML or binary property list; nullopt when it is neither.
    static std::optional<PlistValue> parse(std::string_view bytes);

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isAbsent() const { return kind() == Kind::absent; }

    // Each answers only for its own kind.
    std::optional<std::string> text() const;
    std::optional<bool> boolean() const;
    // An integer, or a real truncated toward zero.
    std::optional<int64_t> integer() const;
    std::optional<double> real() const;  // integers too
    const Array* array() const { return std::get_if<Array>(&value_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }

    // Member of a dictionary (absent when missing or not a dictionary); element of an array likewise.
    const PlistValue& operator[](std::string_view key) const;
    const PlistValue& operator[](size_t index) const;

private:
    std::variant<std::monostate, std::string, bool, int64_t, double, Array, Dictionary> value_;
};

}  // namespace foundation
