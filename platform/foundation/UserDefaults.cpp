#include "foundation/UserDefaults.h"

#include "foundation/Console.h"
#include "foundation/FileWriter.h"
#include "foundation/Sandbox.h"

namespace foundation {

namespace {

const char* kFileName = "defaults.json";

std::string toHex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::optional<std::vector<uint8_t>> fromHex(const std::string& text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = nibble(text[i]), low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return out;
}

// A stored entry is {"type": t, "value": v} with v of the JSON kind that t names.
bool isWellFormed(const nlohmann::json& entry) {
    if (!entry.is_object()) return false;
    auto type = entry.find("type");
    auto value = entry.find("value");
    if (type == entry.end() || value == entry.end() || !type->is_string()) return false;
    const auto& t = type->get_ref<const std::string&>();
    if (t == "string") return value->is_string();
    if (t == "bool") return value->is_boolean();
    if (t == "integer") return value->is_number_integer();
    if (t == "double") return value->is_number();
    if (t == "bytes") return value->is_string() && fromHex(value->get<std::string>()).has_value();
    if (t == "json") return true;
    return false;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = new UserDefaults();  // never destroyed: other threads may use it at exit
    return *defaults;
}

UserDefaults::UserDefaults() {
    Sandbox::addHomeChangeHandler([this] {
        // What was set under the old home lands there before the new one is used.
        FileWriter::shared().flush();
        std::lock_guard lock(mutex_);
        loaded_ = false;
        values_ = nlohmann::json::object();
    });
}

void UserDefaults::ensureLoadedLocked() {
    if (loaded_) return;
    loaded_ = true;
    values_ = nlohmann::json::object();
    auto text = Sandbox::readFile(Sandbox::preferences() / kFileName);
    if (!text) return;
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (!parsed.is_object()) {
        Console::print("UserDefaults: the defaults file is unreadable; starting empty");
        return;
    }
    size_t skipped = 0;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (isWellFormed(it.value())) {
            values_[it.key()] = it.value();
        } else {
            ++skipped;
        }
    }
    if (skipped > 0) Console::print("UserDefaults: skipped " + std::to_string(skipped) + " malformed entries");
}

void UserDefaults::saveLocked() {
    // Handed in under the lock, so the writer sees the saves in the order they were made.
    FileWriter::shared().write(Sandbox::preferences() / kFileName,
                               values_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<nlohmann::json> UserDefaults::valueLocked(std::string_view key, const char* type) {
    ensureLoadedLocked();
    auto it = values_.find(key);
    if (it == values_.end() || (*it)["type"] != type) return std::nullopt;
    return (*it)["value"];
}

void UserDefaults::storeLocked(std::string_view key, const char* type, nlohmann::json value) {
    ensureLoadedLocked();
    values_[std::string(key)] = {{"type", type}, {"value", std::move(value)}};
    saveLocked();
}

std::optional<std::string> UserDefaults::string(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto value = valueLocked(key, "string");
    if (!value) return std::nullopt;
    return value->get<std::string>();
}

bool UserDefaults::boolean(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto value = valueLocked(key, "bool");
    return value && value->get<bool>();
}

std::optional<int64_t> UserDefaults::integer(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto value = valueLocked(key, "integer");
    if (!value) return std::nullopt;
    return value->get<int64_t>();
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto value = valueLocked(key, "double");
    if (!value) value = valueLocked(key, "integer");
    if (!value) return std::nullopt;
    return value->get<double>();
}

std::optional<std::vector<uint8_t>> UserDefaults::bytes(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto value = valueLocked(key, "bytes");
    if (!value) return std::nullopt;
    return fromHex(value->get<std::string>());
}

std::optional<Json> UserDefaults::json(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto value = valueLocked(key, "json");
    if (!value) return std::nullopt;
    return Json(std::move(*value));
}

void UserDefaults::set(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    storeLocked(key, "string", std::string(value));
}

void UserDefaults::set(std::string_view key, bool value) {
    std::lock_guard lock(mutex_);
    storeLocked(key, "bool", value);
}

void UserDefaults::set(std::string_view key, int64_t value) {
    std::lock_guard lock(mutex_);
    storeLocked(key, "integer", value);
}

void UserDefaults::set(std::string_view key, double value) {
    std::lock_guard lock(mutex_);
    storeLocked(key, "double", value);
}

void UserDefaults::set(std::string_view key, const std::vector<uint8_t>& value) {
    std::lock_guard lock(mutex_);
    storeLocked(key, "bytes", toHex(value));
}

void UserDefaults::set(std::string_view key, const Json& value) {
    std::lock_guard lock(mutex_);
    storeLocked(key, "json", value.raw());
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    saveLocked();
}

bool UserDefaults::contains(std::string_view key) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    return values_.contains(key);
}

std::vector<std::string> UserDefaults::keys() {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    std::vector<std::string> out;
    for (auto it = values_.begin(); it != values_.end(); ++it) out.push_back(it.key());
    return out;
}

bool UserDefaults::synchronize() {
    {
        std::lock_guard lock(mutex_);
        ensureLoadedLocked();
        saveLocked();
    }
    return FileWriter::shared().flush();
}

void UserDefaults::reload() {
    FileWriter::shared().flush();
    std::lock_guard lock(mutex_);
    loaded_ = false;
    ensureLoadedLocked();
}

}  // namespace foundation
