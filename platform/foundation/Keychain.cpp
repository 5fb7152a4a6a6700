/*
 * Keeps named text items in one encrypted file, sealed with AES-256-GCM under a random key stored
 * in a second file. The first access loads the key, then decrypts the item file into a map; reads
 * are answered from that map. Each change rewrites the whole file, and a failed write undoes the
 * change in memory. One mutex guards the key, the map and the loaded flags, and the methods ending
 * in Locked rely on their caller for it.
 */
#include "foundation/Keychain.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "foundation/Console.h"
#include "foundation/Sandbox.h"

namespace foundation {

namespace {

const char* kItemsFile = "items.bin";
const char* kKeyFile = "device.key";
// File layout: magic, 12-byte nonce, ciphertext, 16-byte tag. The magic is also the
// authenticated associated data, so a file of another format fails authentication.
const std::string_view kMagic = "QVKC1";
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Text that is wiped from memory when it goes away.
struct Cleansed {
    // Copying is deleted so that the text is not duplicated by accident; explicit_bzero is used
    // because a compiler may drop a plain memset on memory about to be freed.
    explicit Cleansed(std::string value) : text(std::move(value)) {}
    Cleansed(Cleansed&&) = default;
    Cleansed(const Cleansed&) = delete;
    ~Cleansed() { explicit_bzero(text.data(), text.size()); }
    std::string text;
};

std::optional<std::string> seal(const std::array<unsigned char, 32>& key, const std::string& plaintext) {
    unsigned char nonce[kNonceSize];
    // Each call draws a fresh nonce, since GCM loses its protection when a nonce repeats under the
    // same key.
    if (RAND_bytes(nonce, sizeof nonce) != 1) return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    std::string out(kMagic);
    out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    std::vector<unsigned char> cipher(plaintext.size() + 16);
    int len = 0, finalLen = 0;
    unsigned char tag[kTagSize];
    // The order matters: the cipher is chosen first, then the nonce length, and only then the key
    // and nonce are set. The update with a null output feeds the magic in as associated data,
    // which must come before the plaintext. The tag exists only after the final step.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kMagic.data()),
                          static_cast<int>(kMagic.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher.data(), &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher.data() + len, &finalLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1) {
        return std::nullopt;
    }
    out.append(reinterpret_cast<const char*>(cipher.data()), static_cast<size_t>(len + finalLen));
    out.append(reinterpret_cast<const char*>(tag), sizeof tag);
    return out;
}

std::optional<Cleansed> unseal(const std::array<unsigned char, 32>& key, const std::string& sealed) {
    // The shortest accepted file is 5 + 12 + 16 = 33 bytes, which holds an empty ciphertext.
    // Checking the length first keeps the subtraction for cipherSize from wrapping below zero.
    if (sealed.size() < kMagic.size() + kNonceSize + kTagSize || sealed.compare(0, kMagic.size(), kMagic) != 0) {
        return std::nullopt;
    }
    auto nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMagic.size());
    auto cipher = nonce + kNonceSize;
    size_t cipherSize = sealed.size() - kMagic.size() - kNonceSize - kTagSize;
    std::vector<unsigned char> tag(cipher + cipherSize, cipher + cipherSize + kTagSize);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    // Decryption writes here before the tag has been checked, so the buffer is a Cleansed one:
    // when authentication fails, the unverified text is wiped on return.
    Cleansed plain(std::string(cipherSize + 16, '\0'));
    int len = 0, finalLen = 0;
    // Mirrors the calls in seal(). The stored tag must be set before EVP_DecryptFinal_ex, which
    // compares it and fails if the key, nonce, magic or ciphertext differs from what was sealed.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kMagic.data()),
                          static_cast<int>(kMagic.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.text.data()), &len, cipher,
                          static_cast<int>(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.text.data()) + len, &finalLen) != 1) {
        return std::nullopt;
    }
    plain.text.resize(static_cast<size_t>(len + finalLen));
    return plain;
}

}  // namespace

Keychain& Keychain::shared() {
    static Keychain* keychain = new Keychain();  // never destroyed: other threads may use it at exit
    return *keychain;
}

Keychain::Keychain() {
    // Key and items belong to the directory they were read from. Dropping both here makes the next
    // access load them again through the Sandbox paths.
    Sandbox::addHomeChangeHandler([this] {
        std::lock_guard lock(mutex_);
        forgetLocked();
    });
}

Keychain::~Keychain() { forgetLocked(); }

// Values are overwritten before clear(), which would only free their memory. Resetting both flags
// makes the next access read the key file as well as the item file.
void Keychain::forgetLocked() {
    explicit_bzero(deviceKey_.data(), deviceKey_.size());
    haveKey_ = false;
    loaded_ = false;
    for (auto& [key, value] : items_) explicit_bzero(value.data(), value.size());
    items_.clear();
}

bool Keychain::ensureDeviceKeyLocked() {
    if (haveKey_) return true;
    auto path = Sandbox::keychain() / kKeyFile;
    // A leftover of the key file would keep a copy of the key outside it.
    Sandbox::removeLeftoverTemporaries(path);
    if (auto existing = Sandbox::readFile(path)) {
        // Only a key of exactly 32 bytes is accepted. With any other size a new key is made below,
        // and items sealed under the old one no longer authenticate.
        if (existing->size() == deviceKey_.size()) {
            std::copy(existing->begin(), existing->end(), deviceKey_.begin());
            explicit_bzero(existing->data(), existing->size());
            haveKey_ = true;
            return true;
        }
        explicit_bzero(existing->data(), existing->size());
        Console::print("Keychain: the device key is damaged; making a new one (stored items are lost)");
    }
    if (RAND_bytes(deviceKey_.data(), static_cast<int>(deviceKey_.size())) != 1) {
        Console::print("Keychain: no random source for a device key");
        return false;
    }
    std::string_view bytes(reinterpret_cast<const char*>(deviceKey_.data()), deviceKey_.size());
    // haveKey_ is set only once the key is on disk. Otherwise items could be sealed with a key
    // that is lost when the process ends.
    if (!Sandbox::writeFileAtomically(path, bytes)) return false;
    haveKey_ = true;
    return true;
}

// Returns false only when there is no device key. A missing, unauthenticated or malformed item
// file counts as loaded with no items.
bool Keychain::ensureLoadedLocked() {
    if (loaded_) return true;
    if (!ensureDeviceKeyLocked()) return false;
    // Set before the file is read, so the early returns below also count as loaded and the file is
    // not tried again on each call.
    loaded_ = true;
    items_.clear();
    Sandbox::removeLeftoverTemporaries(Sandbox::keychain() / kItemsFile);
    auto sealed = Sandbox::readFile(Sandbox::keychain() / kItemsFile);
    if (!sealed) return true;
    auto plain = unseal(deviceKey_, *sealed);
    if (!plain) {
        Console::print("Keychain: the item file failed authentication; its items are treated as absent");
        return true;
    }
    // The false turns exceptions off: malformed text gives a discarded value, which is not an
    // object and so fails the next test.
    auto json = nlohmann::json::parse(plain->text, nullptr, false);
    if (!json.is_object()) {
        Console::print("Keychain: the item file holds no items");
        return true;
    }
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.value().is_string()) items_[it.key()] = it.value().get<std::string>();
    }
    return true;
}

// Seals the whole map afresh, so the cost of one change grows with all stored items. The caller
// must have loaded them first, or the file would lose those not in memory.
bool Keychain::saveLocked() {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : items_) json[key] = value;
    Cleansed plain(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    auto sealed = seal(deviceKey_, plain.text);
    if (!sealed) {
        Console::print("Keychain: cannot encrypt the items");
        return false;
    }
    return Sandbox::writeFileAtomically(Sandbox::keychain() / kItemsFile, *sealed);
}

// Returns a copy made under the lock. An absent key and a keychain that cannot be loaded both give
// nullopt.
std::optional<std::string> Keychain::load(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!ensureLoadedLocked()) return std::nullopt;
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool Keychain::save(std::string_view key, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!ensureLoadedLocked()) return false;
    auto previous = items_.find(key);
    // Kept for the rollback: if replacing "1" with "2" cannot be written, load() goes on answering
    // "1". A key that was new is erased again instead.
    std::optional<std::string> old;
    if (previous != items_.end()) old = previous->second;
    items_[std::string(key)] = std::string(text);
    if (saveLocked()) return true;
    // Keep memory in step with the disk.
    if (old) {
        items_[std::string(key)] = *old;
    } else {
        items_.erase(std::string(key));
    }
    return false;
}

// True means the item was present and the file without it was written. An absent key gives false
// and causes no write.
bool Keychain::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!ensureLoadedLocked()) return false;
    auto it = items_.find(key);
    if (it == items_.end()) return false;
    std::string old = std::move(it->second);
    items_.erase(it);
    if (saveLocked()) return true;
    items_[std::string(key)] = std::move(old);
    return false;
}

void Keychain::reload() {
    std::lock_guard lock(mutex_);
    // Must come first, because ensureLoadedLocked() returns at once while loaded_ is set. If
    // loading then fails, loaded_ stays false and the next access tries again.
    forgetLocked();
    ensureLoadedLocked();
}

}  // namespace foundation
