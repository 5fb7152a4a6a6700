#include "foundation/PlistValue.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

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

// Reads a big-endian unsigned number of `width` bytes at `at`; nullopt when it does not fit.
std::optional<uint64_t> readNumber(std::string_view bytes, uint64_t at, uint64_t width) {
    if (width == 0 || width > 8 || at > bytes.size() || width > bytes.size() - at) return std::nullopt;
    uint64_t value = 0;
    for (uint64_t i = 0; i < width; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The library aborts the process when a dictionary key holds a NUL character, which a
// binary file can encode. Looks through every dictionary's keys before the library does;
// true when one holds a NUL. A file too damaged to walk is left for the library to refuse.
bool binaryKeyHoldsNul(std::string_view bytes) {
    constexpr uint64_t kTrailer = 32;
    if (bytes.size() < 8 + kTrailer) return false;
    const uint64_t trailer = bytes.size() - kTrailer;
    const auto offsetWidth = readNumber(bytes, trailer + 6, 1);
    const auto refWidth = readNumber(bytes, trailer + 7, 1);
    const auto objects = readNumber(bytes, trailer + 8, 8);
    const auto table = readNumber(bytes, trailer + 24, 8);
    if (!offsetWidth || !refWidth || !objects || !table || *offsetWidth == 0 || *refWidth == 0) return false;
    if (*objects > bytes.size()) return false;

    auto objectAt = [&](uint64_t index) -> std::optional<uint64_t> {
        if (index >= *objects || index > (UINT64_MAX - *table) / *offsetWidth) return std::nullopt;
        return readNumber(bytes, *table + index * *offsetWidth, *offsetWidth);
    };
    // An object's count: the marker's low half, or the integer object that follows it.
    // Returns the count and where the object's contents start.
    auto countAt = [&](uint64_t at) -> std::optional<std::pair<uint64_t, uint64_t>> {
        const auto marker = readNumber(bytes, at, 1);
        if (!marker) return std::nullopt;
        if ((*marker & 0x0F) != 0x0F) return std::pair<uint64_t, uint64_t>{*marker & 0x0F, at + 1};
        const auto intMarker = readNumber(bytes, at + 1, 1);
        if (!intMarker || (*intMarker & 0xF0) != 0x10 || (*intMarker & 0x0F) > 3) return std::nullopt;
        const uint64_t width = uint64_t{1} << (*intMarker & 0x0F);
        const auto count = readNumber(bytes, at + 2, width);
        if (!count) return std::nullopt;
        return std::pair<uint64_t, uint64_t>{*count, at + 2 + width};
    };
    std::vector<bool> looked(*objects);  // a key shared by many dictionaries is read once
    auto keyHoldsNul = [&](uint64_t index) {
        if (index >= *objects || looked[index]) return false;
        looked[index] = true;
        const auto at = objectAt(index);
        if (!at) return false;
        const auto marker = readNumber(bytes, *at, 1);
        const auto counted = countAt(*at);
        if (!marker || !counted) return false;
        const auto [count, start] = *counted;
        const uint64_t unit = (*marker >> 4) == 0x5 ? 1 : (*marker >> 4) == 0x6 ? 2 : 0;
        if (unit == 0 || start > bytes.size() || count > (bytes.size() - start) / unit) return false;
        for (uint64_t i = 0; i < count; ++i) {
            const auto character = readNumber(bytes, start + i * unit, unit);
            if (character && *character == 0) return true;
        }
        return false;
    };
    for (uint64_t index = 0; index < *objects; ++index) {
        const auto at = objectAt(index);
        if (!at) return false;
        const auto marker = readNumber(bytes, *at, 1);
        if (!marker || (*marker >> 4) != 0xD) continue;
        const auto counted = countAt(*at);
        if (!counted) continue;
        const auto [keys, start] = *counted;
        if (start > bytes.size() || keys > (bytes.size() - start) / *refWidth) continue;
        for (uint64_t k = 0; k < keys; ++k) {
            const auto ref = readNumber(bytes, start + k * *refWidth, *refWidth);
            if (ref && keyHoldsNul(*ref)) return true;
        }
    }
    return false;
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
    if (bytes.starts_with("bplist") && binaryKeyHoldsNul(bytes)) return std::nullopt;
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
