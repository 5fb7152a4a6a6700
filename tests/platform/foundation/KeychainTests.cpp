/*
 * Checks that saved items survive a reload, stay unreadable on disk, and are dropped when the item
 * file or the device key no longer fits. The tests share one process-wide keychain, so a
 * TemporaryHome comes first in each to point it at an empty folder. Items are saved through the
 * keychain, the files are then inspected or overwritten directly through Sandbox, and reload()
 * makes the next load() depend on what is on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/Console.h"
#include "foundation/Keychain.h"
#include "foundation/Sandbox.h"
#include "support/TemporaryHome.h"

using foundation::Keychain;
using foundation::Sandbox;

namespace {

const char* kSecret = "tok-5f1c2a9e-very-secret";

// A missing file reads as an empty string, so a caller cannot tell it from an empty file.
std::string readItems() { return Sandbox::readFile(Sandbox::keychain() / "items.bin").value_or(""); }
// ASSERT_TRUE returns from this helper only, and needs it to return void; the calling test carries
// on after a failed write.
void writeItems(const std::string& bytes) {
    ASSERT_TRUE(Sandbox::writeFileAtomically(Sandbox::keychain() / "items.bin", bytes));
}

unsigned modeOf(const std::filesystem::path& path) {
    // Zeroed so that a failed stat yields mode 0 after the reported failure, not stray memory.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Masks off the file type bits, leaving the permissions that the tests compare with 0600.
    return info.st_mode & 0777;
}

TEST(KeychainTest, ItemsSurviveARestartAndCanBeReplacedAndRemoved) {
    testsupport::TemporaryHome home;
    auto& keychain = Keychain::shared();
    EXPECT_EQ(keychain.load("access_token"), std::nullopt);
    ASSERT_TRUE(keychain.save("access_token", "first"));
    ASSERT_TRUE(keychain.save("access_token", kSecret));
    ASSERT_TRUE(keychain.save("ActiveLatest", "20240101"));
    // An empty value is still an item: after the reload it must come back as "", not as nullopt
    // like a missing one.
    ASSERT_TRUE(keychain.save("empty", ""));
    // Stands in for the restart: without it the loads below could be answered from memory and
    // prove nothing about the file.
    keychain.reload();
    EXPECT_EQ(keychain.load("access_token"), kSecret);
    EXPECT_EQ(keychain.load("ActiveLatest"), "20240101");
    EXPECT_EQ(keychain.load("empty"), "");
    EXPECT_TRUE(keychain.remove("ActiveLatest"));
    // The first remove() took the item away, so the second finds none and answers false.
    EXPECT_FALSE(keychain.remove("ActiveLatest"));
    keychain.reload();
    EXPECT_EQ(keychain.load("ActiveLatest"), std::nullopt);
    EXPECT_EQ(keychain.load("access_token"), kSecret);
}

TEST(KeychainTest, FilesHoldNoPlaintextAndAreOwnerOnly) {
    testsupport::TemporaryHome home;
    auto& keychain = Keychain::shared();
    ASSERT_TRUE(keychain.save("access_token", kSecret));
    std::string first = readItems();
    EXPECT_EQ(first.find(kSecret), std::string::npos);
    // Item names are hidden as well as their values.
    EXPECT_EQ(first.find("access_token"), std::string::npos);
    auto key = Sandbox::readFile(Sandbox::keychain() / "device.key");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    EXPECT_EQ(modeOf(Sandbox::keychain() / "device.key"), 0600u);
    EXPECT_EQ(modeOf(Sandbox::keychain() / "items.bin"), 0600u);
    // The same items sealed again look different: each write has its own nonce.
    ASSERT_TRUE(keychain.save("access_token", kSecret));
    EXPECT_NE(readItems(), first);
    // The length stays the same because the same items were sealed; only the bytes differ.
    EXPECT_EQ(readItems().size(), first.size());
}

TEST(KeychainTest, DamagedItemFilesReadAsEmpty) {
    testsupport::TemporaryHome home;
    auto& keychain = Keychain::shared();
    ASSERT_TRUE(keychain.save("access_token", kSecret));
    const std::string good = readItems();
    struct Damage {
        const char* name;
        std::string bytes;
    };
    // Flips the lowest bit of one byte in a copy, the smallest damage possible, and leaves the
    // good bytes intact for the next case.
    auto flipped = [&](size_t at) {
        std::string copy = good;
        copy[at] = static_cast<char>(copy[at] ^ 0x01);
        return copy;
    };
    // The flips need a good file longer than 16 bytes, as size / 2 + 8 must stay inside it. The
    // cases cover changed, shortened, empty and unrelated content, and they must all end the same
    // way.
    const Damage cases[] = {
        {"magic", flipped(0)},
        {"nonce", flipped(6)},
        {"ciphertext", flipped(good.size() / 2 + 8)},
        {"tag", flipped(good.size() - 1)},
        {"truncated", good.substr(0, good.size() - 5)},
        {"header only", good.substr(0, 10)},
        {"empty", ""},
        {"garbage", std::string(64, '\x42')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeItems(c.bytes);
        // A new capture for each case, so a message from an earlier case cannot satisfy the check
        // below.
        foundation::Console::Capture console;
        keychain.reload();
        EXPECT_EQ(keychain.load("access_token"), std::nullopt);
        EXPECT_TRUE(console.contains("Keychain: the item file failed authentication"));
    }
    // Writing again starts a fresh, readable file.
    ASSERT_TRUE(keychain.save("after", "ok"));
    // The reload shows that the save replaced the garbage left by the last case with a file that
    // can be read again.
    keychain.reload();
    EXPECT_EQ(keychain.load("after"), "ok");
}

TEST(KeychainTest, AnotherDeviceKeyCannotReadTheItems) {
    testsupport::TemporaryHome home;
    auto& keychain = Keychain::shared();
    ASSERT_TRUE(keychain.save("access_token", kSecret));
    // A key of the right length but other bytes (3, 10, 17, up to 220), so the length gives no
    // reason to refuse it and the failure has to come from authentication.
    std::string otherKey(32, '\0');
    for (size_t i = 0; i < otherKey.size(); ++i) otherKey[i] = static_cast<char>(i * 7 + 3);
    ASSERT_TRUE(Sandbox::writeFileAtomically(Sandbox::keychain() / "device.key", otherKey));
    foundation::Console::Capture console;
    keychain.reload();
    EXPECT_EQ(keychain.load("access_token"), std::nullopt);
    EXPECT_TRUE(console.contains("failed authentication"));
}

TEST(KeychainTest, ADamagedDeviceKeyIsReplaced) {
    testsupport::TemporaryHome home;
    auto& keychain = Keychain::shared();
    ASSERT_TRUE(keychain.save("access_token", kSecret));
    // Five bytes instead of 32, so the key is refused as damaged; the case above has a key of
    // valid length that is merely wrong.
    ASSERT_TRUE(Sandbox::writeFileAtomically(Sandbox::keychain() / "device.key", std::string_view("short")));
    foundation::Console::Capture console;
    keychain.reload();
    EXPECT_EQ(keychain.load("access_token"), std::nullopt);
    EXPECT_TRUE(console.contains("device key is damaged"));
    // The reload and load already put a full-length key in place, before anything is saved again.
    // The old items are lost with the old key.
    EXPECT_EQ(Sandbox::readFile(Sandbox::keychain() / "device.key")->size(), 32u);
    ASSERT_TRUE(keychain.save("access_token", "new"));
    keychain.reload();
    EXPECT_EQ(keychain.load("access_token"), "new");
}

}  // namespace
