/*
 * Parses text into an immutable nlohmann tree and hands out views of it. Each view pairs shared
 * ownership of the whole tree with a pointer to one node, so a look-up copies no JSON, and even a
 * view of one small member keeps the entire document in memory. A failed look-up gives a view with
 * a null node, which later look-ups pass on and accessors answer with their empty defaults.
 */
#include "foundation/Json.h"

#include <cmath>
#include <limits>

namespace foundation {

namespace {

// Deeper documents are refused: copying and printing them recurse.
constexpr int kMaxDepth = 512;

// The offset where nesting passes the limit, if it does.
std::optional<size_t> tooDeepAt(std::string_view text) {
    // A flat loop, so the scan itself uses no stack however deep the text nests. 512 open levels
    // pass and the bracket opening the 513th is reported. Mismatched brackets are left for the
    // real parser to reject.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string and brackets after
            // it are still taken as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

const nlohmann::json& nullValue() {
    // Static, because raw() returns a reference that must outlive the call.
    static const nlohmann::json value;
    return value;
}

}  // namespace

Json::Json() : root_(std::make_shared<const nlohmann::json>()), node_(root_.get()) {}

Json::Json(nlohmann::json value)
    : root_(std::make_shared<const nlohmann::json>(std::move(value))), node_(root_.get()) {}

std::optional<Json> Json::parse(std::string_view text, std::string* error) {
    // Runs before the parser so that a document past the limit never becomes a tree.
    if (auto at = tooDeepAt(text)) {
        if (error)
            *error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels at byte " + std::to_string(*at);
        return std::nullopt;
    }
    try {
        return Json(nlohmann::json::parse(text.begin(), text.end()));
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<Json> Json::parse(const std::vector<uint8_t>& bytes, std::string* error) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

Json Json::operator[](std::string_view name) const {
    if (!node_ || !node_->is_object()) return Json(root_, nullptr);
    auto it = node_->find(name);
    if (it == node_->end()) return Json(root_, nullptr);
    // The pointer stays valid because the tree is const and the new view shares its ownership.
    return Json(root_, &*it);
}

Json Json::operator[](size_t index) const {
    if (!node_ || !node_->is_array() || index >= node_->size()) return Json(root_, nullptr);
    return Json(root_, &(*node_)[index]);
}

Json Json::operator[](int index) const {
    if (index < 0) return Json(root_, nullptr);
    return (*this)[static_cast<size_t>(index)];
}

std::string Json::string() const {
    if (!node_ || !node_->is_string()) return {};
    return node_->get_ref<const std::string&>();
}

int64_t Json::integer() const {
    if (!node_) return 0;
    // Tested first because is_number_integer() is also true for unsigned values, and reading a
    // large one as int64_t would wrap. 18446744073709551615 gives 9223372036854775807 here.
    if (node_->is_number_unsigned()) {
        auto value = node_->get<uint64_t>();
        return value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                  : static_cast<int64_t>(value);
    }
    if (node_->is_number_integer()) return node_->get<int64_t>();
    if (node_->is_number_float()) {
        double value = std::trunc(node_->get<double>());
        if (std::isnan(value)) return 0;
        // Out-of-range floats saturate rather than overflow.
        if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        // The upper constant above rounds to 2^63 as a double, one past the largest int64_t, so
        // its test needs >=. The lower bound, -2^63, is exact.
        if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(value);
    }
    return 0;
}

double Json::doubleValue() const {
    if (!node_ || !node_->is_number()) return 0;
    return node_->get<double>();
}

bool Json::boolean() const {
    if (!node_) return false;
    if (node_->is_boolean()) return node_->get<bool>();
    // Compared as a double, so 0.5 is true although integer() gives 0 for it.
    if (node_->is_number()) return node_->get<double>() != 0;
    return false;
}

std::vector<Json> Json::array() const {
    std::vector<Json> out;
    if (!node_ || !node_->is_array()) return out;
    out.reserve(node_->size());
    for (const auto& element : *node_) out.push_back(Json(root_, &element));
    return out;
}

std::vector<std::pair<std::string, Json>> Json::members() const {
    std::vector<std::pair<std::string, Json>> out;
    if (!node_ || !node_->is_object()) return out;
    for (auto it = node_->begin(); it != node_->end(); ++it) out.emplace_back(it.key(), Json(root_, &it.value()));
    return out;
}

bool Json::isNull() const { return !node_ || node_->is_null(); }
bool Json::isObject() const { return node_ && node_->is_object(); }
bool Json::isArray() const { return node_ && node_->is_array(); }
bool Json::isString() const { return node_ && node_->is_string(); }
bool Json::isNumber() const { return node_ && node_->is_number(); }
bool Json::isBool() const { return node_ && node_->is_boolean(); }

std::string Json::rawString() const {
    // Without this test a JSON null would come out of dump() as the text "null".
    if (isNull()) return {};
    if (node_->is_string()) return node_->get_ref<const std::string&>();
    return dump();
}

std::string Json::dump(int indent) const {
    // The false leaves non-ASCII characters unescaped. The replace handler is needed because the
    // default one throws on invalid UTF-8.
    return raw().dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

const nlohmann::json& Json::raw() const { return node_ ? *node_ : nullValue(); }

}  // namespace foundation
