#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Small secrets (tokens, markers) kept encrypted at rest. All items live in one file,
// Sandbox::keychain()/"items.bin", sealed with AES-256-GCM under a random 32-byte device
// key that is kept apart in Sandbox::keychain()/"device.key" (0600, made on first use).
// Each write uses a fresh random nonce. A file that fails authentication (tampered, torn,
// or sealed under another key) is treated as holding no items. Safe from any thread.
class Keychain {
public:
    static Keychain& shared();

    std::optional<std::string> load(std::string_view key);
    // False when the item could not be written.
    bool save(std::string_view key, std::string_view text);
    // True when an item was there and is now gone from disk.
    bool remove(std::string_view key);

    // Drops what is in memory and reads the files again, as a restart would.
    void reload();

private:
    Keychain();
    ~Keychain();

    bool ensureLoadedLocked();
    bool ensureDeviceKeyLocked();
    bool saveLocked();
    void forgetLocked();

    std::mutex mutex_;
    bool loaded_ = false;
    bool haveKey_ = false;
    std::array<unsigned char, 32> deviceKey_{};
    std::map<std::string, std::string, std::less<>> items_;
};

}  // namespace foundation
