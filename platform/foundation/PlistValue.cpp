#include "foundation/PlistValue.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace foundation {

namespace {

// Deeper lists are refused rather than recursed into.
constexpr int kMaxDepth = 64;

std::optional<PlistValue> convert(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            // Read with its length: the library's copying reader aborts the process on a
            // string that holds a NUL, which a hostile file can contain.
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            if (!text) return std::nullopt;
            return PlistValue(std::string(text, static_cast<size_t>(length)));
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return PlistValue(flag != 0);
        }
        case PLIST_UINT: {
            uint64_t raw = 0;
            plist_get_uint_val(node, &raw);
            // Negative integers are kept as their two's-complement bit pattern.
            return PlistValue(static_cast<int64_t>(raw));
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return PlistValue(real);
        }
        case PLIST_ARRAY: {
            PlistValue::Array array;
            uint32_t size = plist_array_get_size(node);
            for (uint32_t i = 0; i < size; ++i) {
                auto item = convert(plist_array_get_item(node, i), depth + 1);
                array.push_back(item ? std::move(*item) : PlistValue());
            }
            return PlistValue(std::move(array));
        }
        case PLIST_DICT: {
            PlistValue::Dictionary dictionary;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            if (!iter) return PlistValue(std::move(dictionary));
            while (true) {
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, iter, &key, &child);
                if (!key) break;
                std::string name(key);
                std::free(key);
                if (!child) break;
                auto item = convert(child, depth + 1);
                dictionary.emplace(std::move(name), item ? std::move(*item) : PlistValue());
            }
            std::free(iter);
            return PlistValue(std::move(dictionary));
        }
        default:
            return PlistValue();
    }
}

const PlistValue& absentValue() {
    static const PlistValue value;
    return value;
}

}  // namespace

std::optional<PlistValue> PlistValue::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    // XML has no place for a raw NUL, and the library's XML reader cuts text at one.
    if (!bytes.starts_with("bplist") && bytes.find('\0') != std::string_view::npos) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    return convert(root, 0);
}

std::optional<std::string> PlistValue::text() const {
    if (auto text = std::get_if<std::string>(&value_)) return *text;
    return std::nullopt;
}

std::optional<bool> PlistValue::boolean() const {
    if (auto flag = std::get_if<bool>(&value_)) return *flag;
    return std::nullopt;
}

std::optional<int64_t> PlistValue::integer() const {
    if (auto integer = std::get_if<int64_t>(&value_)) return *integer;
    if (auto real = std::get_if<double>(&value_)) {
        if (!std::isfinite(*real) || std::fabs(*real) >= 9.2e18) return std::nullopt;
        return static_cast<int64_t>(*real);
    }
    return std::nullopt;
}

std::optional<double> PlistValue::real() const {
    if (auto real = std::get_if<double>(&value_)) return *real;
    if (auto integer = std::get_if<int64_t>(&value_)) return static_cast<double>(*integer);
    return std::nullopt;
}

const PlistValue& PlistValue::operator[](std::string_view key) const {
    auto dict = dictionary();
    if (!dict) return absentValue();
    auto it = dict->find(key);
    return it == dict->end() ? absentValue() : it->second;
}

const PlistValue& PlistValue::operator[](size_t index) const {
    auto list = array();
    if (!list || index >= list->size()) return absentValue();
    return (*list)[index];
}

}  // namespace foundation
