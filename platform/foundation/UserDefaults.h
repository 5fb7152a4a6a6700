#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"

namespace foundation {

// Small typed settings that survive restarts, kept in Sandbox::preferences()/"defaults.json".
// The values are an immutable snapshot replaced whole by each change, so a change costs the
// caller a copy of the key table, never of the values: a large stored picture does not make
// every later setting expensive. Each snapshot is handed to the background file writer under
// the lock that guards it (so concurrent writers never lose each other's changes) and is
// turned into text on the writer's thread; synchronize() waits for the disk. A file that
// cannot be read loads as empty, with a console line.
//
// A getter answers only for a value stored with the matching type: string() of a stored
// Boolean is nullopt, boolean() of a stored text is false.
class UserDefaults {
public:
    static UserDefaults& standard();

    std::optional<std::string> string(std::string_view key);
    bool boolean(std::string_view key);  // false when absent
    std::optional<int64_t> integer(std::string_view key);
    std::optional<double> doubleValue(std::string_view key);  // integers too
    std::optional<std::vector<uint8_t>> bytes(std::string_view key);
    std::optional<Json> json(std::string_view key);

    void set(std::string_view key, std::string_view value);
    void set(std::string_view key, const std::string& value) { set(key, std::string_view(value)); }
    void set(std::string_view key, const char* value) { set(key, std::string_view(value)); }
    void set(std::string_view key, bool value);
    void set(std::string_view key, int64_t value);
    void set(std::string_view key, int value) { set(key, static_cast<int64_t>(value)); }
    void set(std::string_view key, double value);
    void set(std::string_view key, const std::vector<uint8_t>& value);
    void set(std::string_view key, const Json& value);

    void remove(std::string_view key);
    bool contains(std::string_view key);
    std::vector<std::string> keys();

    // Writes the current values and waits until they are on disk; answers whether
    // every write so far succeeded.
    bool synchronize();
    // Drops the values in memory and reads the file again, as a restart would.
    void reload();

private:
    UserDefaults();

    // key -> {"type": ..., "value": ...}; entries are shared between snapshots.
    using Entries = std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>>;

    std::shared_ptr<const nlohmann::json> entryLocked(std::string_view key, const char* type);
    void storeLocked(std::string_view key, const char* type, nlohmann::json value);
    void ensureLoadedLocked();
    void saveLocked();

    std::mutex mutex_;
    bool loaded_ = false;
    std::shared_ptr<const Entries> values_ = std::make_shared<const Entries>();
};

}  // namespace foundation
