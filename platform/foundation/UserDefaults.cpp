/*
 * Keeps typed settings in an in-memory table that is loaded from a JSON file on first use and
 * written back after each change. Public methods take mutex_ and then call the Locked helpers,
 * which expect it to be held. A change copies the table, alters the copy, swaps it into values_
 * and queues a save, so snapshots already given to the writer stay as they were. Waiting on
 * FileWriter happens before mutex_ is taken or after it is released. A change of home clears the
 * table, and the next access loads it anew.
 */
#include "foundation/UserDefaults.h"

#include "foundation/Console.h"
#include "foundation/FileWriter.h"
#include "foundation/Sandbox.h"

namespace foundation {

namespace {

const char* kFileName = "defaults.json";

// Two lower-case digits per byte, high half first: {0x0F, 0xA0} becomes "0fa0". JSON has no byte
// type, so this is how bytes are stored.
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

// The inverse of toHex, accepting just what toHex produces: an odd length, an upper-case digit or
// any other character gives nullopt. Empty text gives an empty vector, which is a valid value.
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
    // The getters read "type" and "value" from const entries without checking again, and
    // nlohmann's const operator[] requires the key to exist. An entry must therefore pass here
    // before it enters the table.
    if (!entry.is_object()) return false;
    auto type = entry.find("type");
    auto value = entry.find("value");
    if (type == entry.end() || value == entry.end() || !type->is_string()) return false;
    const auto& t = type->get_ref<const std::string&>();
    if (t == "string") return value->is_string();
    if (t == "bool") return value->is_boolean();
    if (t == "integer") return value->is_number_integer();
    if (t == "double") return value->is_number();
    // Decoded once here just to test it, so that one damaged value is dropped at load time.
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
    // The handler may keep this because the single instance is never destroyed. It only marks the
    // table as not loaded; the file under the new home is read on the next access.
    Sandbox::addHomeChangeHandler([this] {
        // What was set under the old home lands there before the new one is used.
        FileWriter::shared().flush();
        std::lock_guard lock(mutex_);
        loaded_ = false;
        values_ = std::make_shared<const Entries>();
    });
}

// Call with mutex_ held and before any use of values_; once loaded_ is set it returns at once.
void UserDefaults::ensureLoadedLocked() {
    if (loaded_) return;
    // Set before reading, so a missing or unreadable file counts as loaded and empty, and is not
    // tried again on every access.
    loaded_ = true;
    values_ = std::make_shared<const Entries>();
    auto path = Sandbox::preferences() / kFileName;
    Sandbox::removeLeftoverTemporaries(path);
    auto text = Sandbox::readFile(path);
    if (!text) return;
    // With exceptions turned off, a syntax error yields a discarded value, which is_object()
    // refuses just as it does valid JSON of another kind, such as an array.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (!parsed.is_object()) {
        Console::print("UserDefaults: the defaults file is unreadable; starting empty");
        return;
    }
    auto entries = std::make_shared<Entries>();
    size_t skipped = 0;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (isWellFormed(it.value())) {
            // The value is moved out of parsed, which is not used after the loop, so large entries
            // are not copied.
            entries->emplace(it.key(), std::make_shared<const nlohmann::json>(std::move(it.value())));
        } else {
            ++skipped;
        }
    }
    values_ = std::move(entries);
    if (skipped > 0) Console::print("UserDefaults: skipped " + std::to_string(skipped) + " malformed entries");
}

void UserDefaults::saveLocked() {
    // Handed in under the lock, so the writer sees the saves in the order they were made;
    // the text is made on the writer's thread, from the snapshot of this moment.
    std::shared_ptr<const Entries> snapshot = values_;
    // The path is worked out now, on the calling thread, so the save stays tied to the home in
    // force when the change was made.
    FileWriter::shared().write(Sandbox::preferences() / kFileName, [snapshot] {
        std::string text = "{";
        bool first = true;
        for (const auto& [key, entry] : *snapshot) {
            if (!first) text += ',';
            first = false;
            // By default dump throws on text that is not valid UTF-8. The replace handler writes
            // U+FFFD instead, so one bad key or value can't stop the whole save.
            text += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            text += ':';
            text += entry->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        return text + "}";
    });
}

// A type mismatch looks the same as an absent key: null. The shared pointer keeps the entry alive
// after the lock is released, even if the key is replaced meanwhile.
std::shared_ptr<const nlohmann::json> UserDefaults::entryLocked(std::string_view key, const char* type) {
    ensureLoadedLocked();
    auto it = values_->find(key);
    if (it == values_->end() || (*it->second)["type"] != type) return nullptr;
    return it->second;
}

void UserDefaults::storeLocked(std::string_view key, const char* type, nlohmann::json value) {
    ensureLoadedLocked();
    auto entry = std::make_shared<const nlohmann::json>(nlohmann::json{{"type", type}, {"value", std::move(value)}});
    // Copies keys and pointers, not the values behind them. The current table may be in use by a
    // queued save, so it must not be edited in place.
    auto next = std::make_shared<Entries>(*values_);
    (*next)[std::string(key)] = std::move(entry);
    values_ = std::move(next);
    saveLocked();
}

std::optional<std::string> UserDefaults::string(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto entry = entryLocked(key, "string");
    if (!entry) return std::nullopt;
    return (*entry)["value"].get<std::string>();
}

bool UserDefaults::boolean(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto entry = entryLocked(key, "bool");
    // The null test has to come first; absent keys and other types then answer false.
    return entry && (*entry)["value"].get<bool>();
}

std::optional<int64_t> UserDefaults::integer(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto entry = entryLocked(key, "integer");
    if (!entry) return std::nullopt;
    return (*entry)["value"].get<int64_t>();
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto entry = entryLocked(key, "double");
    // A setting stored with the integer overload can be read here too: 3 comes back as 3.0. The
    // reverse does not hold, as integer() looks for its own type only.
    if (!entry) entry = entryLocked(key, "integer");
    if (!entry) return std::nullopt;
    return (*entry)["value"].get<double>();
}

std::optional<std::vector<uint8_t>> UserDefaults::bytes(std::string_view key) {
    std::shared_ptr<const nlohmann::json> entry;
    {
        std::lock_guard lock(mutex_);
        entry = entryLocked(key, "bytes");
    }
    if (!entry) return std::nullopt;
    // Decoded outside the lock: the entry is immutable.
    return fromHex((*entry)["value"].get_ref<const std::string&>());
}

std::optional<Json> UserDefaults::json(std::string_view key) {
    std::shared_ptr<const nlohmann::json> entry;
    {
        // The lock covers just the lookup; copying a possibly large value happens after it, from
        // an entry that no longer changes.
        std::lock_guard lock(mutex_);
        entry = entryLocked(key, "json");
    }
    if (!entry) return std::nullopt;
    return Json((*entry)["value"]);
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
    std::string hex = toHex(value);  // outside the lock
    std::lock_guard lock(mutex_);
    storeLocked(key, "bytes", std::move(hex));
}

void UserDefaults::set(std::string_view key, const Json& value) {
    // Copied before locking, so a large value does not hold up other threads.
    nlohmann::json copy = value.raw();
    std::lock_guard lock(mutex_);
    storeLocked(key, "json", std::move(copy));
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    // Removing an absent key changes nothing, so it costs no table copy and no write.
    if (values_->find(key) == values_->end()) return;
    auto next = std::make_shared<Entries>(*values_);
    // Found first and erased by iterator, because find accepts a string_view through std::less<>
    // without building a std::string.
    next->erase(next->find(key));
    values_ = std::move(next);
    saveLocked();
}

bool UserDefaults::contains(std::string_view key) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    return values_->find(key) != values_->end();
}

std::vector<std::string> UserDefaults::keys() {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    std::vector<std::string> out;
    // The table is a std::map, so the keys come out sorted.
    for (const auto& [key, entry] : *values_) out.push_back(key);
    return out;
}

bool UserDefaults::synchronize() {
    {
        std::lock_guard lock(mutex_);
        ensureLoadedLocked();
        // Queues a save even when nothing has changed, so a defaults file is written for an empty
        // table as well.
        saveLocked();
    }
    // Waits with the lock released, so other threads can go on reading and changing settings
    // during the disk work.
    return FileWriter::shared().flush();
}

void UserDefaults::reload() {
    // Saves still queued must reach the file first; otherwise the read below would bring back
    // older values.
    FileWriter::shared().flush();
    std::lock_guard lock(mutex_);
    loaded_ = false;
    ensureLoadedLocked();
}

}  // namespace foundation
