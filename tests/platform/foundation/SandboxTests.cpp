/*
 * Checks the folders and file operations the stores are built on: private folders made on demand,
 * writes that replace a file whole or leave it alone, removal of leftover temporaries, and the
 * choice of the home folder. A TemporaryHome gives the tests that touch files an empty tree of
 * their own, and the results are read back through the file system (modes, inodes, folder
 * listings) as well as through Sandbox. The default home test works on environment variables
 * instead and puts the changed one back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include "foundation/Console.h"
#include "foundation/CookieStorage.h"
#include "foundation/Keychain.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryHome.h"

using foundation::Sandbox;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(SandboxTest, FoldersAreMadeOnDemandUnderTheHomeWithOwnerOnlyAccess) {
    testsupport::TemporaryHome home;
    // Holds the functions, not their results, because calling one creates its folder and the loop
    // first checks that it is absent.
    const std::pair<fs::path (*)(), const char*> folders[] = {
        {&Sandbox::documents, "Documents"},       {&Sandbox::preferences, "Library/Preferences"},
        {&Sandbox::keychain, "Library/Keychain"}, {&Sandbox::cookies, "Library/Cookies"},
        {&Sandbox::caches, "Library/Caches"},     {&Sandbox::tmp, "tmp"},
    };
    for (const auto& [folder, relative] : folders) {
        SCOPED_TRACE(relative);
        EXPECT_FALSE(fs::exists(home.path() / relative));
        EXPECT_EQ(folder(), home.path() / relative);
        EXPECT_TRUE(fs::is_directory(home.path() / relative));
        EXPECT_EQ(modeOf(home.path() / relative), 0700u);
    }
    // The parent made along the way must be private too, not just the folder asked for.
    EXPECT_EQ(modeOf(home.path() / "Library"), 0700u);
}

TEST(SandboxTest, AtomicWriteReplacesTheFileWithAPrivateOneAndLeavesNoTemporaries) {
    testsupport::TemporaryHome home;
    fs::path file = Sandbox::documents() / "data.bin";
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("first")));
    // The length is given because the text holds a zero byte, where a plain C string would end
    // after "a".
    std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::vector<uint8_t>(binary.begin(), binary.end())));
    EXPECT_EQ(Sandbox::readFile(file), binary);
    EXPECT_EQ(modeOf(file), 0600u);
    // One entry means that two writes left the file itself and no temporary beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Sandbox::documents())) ++entries;
    EXPECT_EQ(entries, 1);
    // Writing nothing leaves an empty file, which reads as "" and not as nullopt.
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("")));
    EXPECT_EQ(Sandbox::readFile(file), "");
}

// The inode identifies the file behind a path: it changes when another file takes the path, and
// stays when the same file is rewritten in place.
ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(SandboxTest, AReaderOfTheOldFileKeepsItsBytesWhileThePathGetsANewFile) {
    testsupport::TemporaryHome home;
    fs::path file = Sandbox::documents() / "data.json";
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("old contents")));
    const ino_t before = inodeOf(file);
    // Opened before the second write, so this descriptor stays bound to the old file even after
    // the path leads elsewhere.
    int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("new")));
    // The old file still exists while its replacement is made, so the two cannot share an inode
    // number.
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(Sandbox::readFile(file), "new");
    char buffer[64] = {};
    ssize_t n = ::pread(reader, buffer, sizeof buffer, 0);
    ::close(reader);
    // A failed read gives -1, which would turn into a huge length without the check.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "old contents");
}

TEST(SandboxTest, AWriteThatFailsHalfwayLeavesThePreviousFileAsItWas) {
    testsupport::TemporaryHome home;
    fs::path file = Sandbox::documents() / "data.json";
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("previous")));
    const ino_t before = inodeOf(file);
    // Starts as true, so only an answer of false from the call can pass the check.
    bool written = true;
    {
        // Nothing in this scope may print: the test's own output may be a file past the limit.
        testsupport::ScopedFileSizeLimit limit(4096);
        // 65,536 bytes against a limit of 4,096, so the write cannot be completed.
        written = Sandbox::writeFileAtomically(file, std::string(64 * 1024, 'n'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Sandbox::readFile(file), "previous");
    EXPECT_EQ(inodeOf(file), before);
    // The listing also shows that the failed write removed its own temporary.
    EXPECT_EQ(namesIn(Sandbox::documents()), std::set<std::string>{"data.json"});
}

TEST(SandboxTest, StoresRemoveWhatCutShortWritesLeftWhenTheyFirstReadTheirFile) {
    // Each row names a store's folder, the file whose leftovers it must clear, and a call that
    // makes it read that file. The keychain has two rows because it keeps two files.
    struct Store {
        const char* name;
        fs::path (*folder)();
        std::string file;
        std::function<void()> firstRead;
    };
    const Store stores[] = {
        {"user defaults", &Sandbox::preferences, "defaults.json",
         [] { foundation::UserDefaults::standard().string("any"); }},
        {"cookies", &Sandbox::cookies, "Cookies.json", [] { foundation::CookieStorage::shared().allCookies(); }},
        {"keychain items", &Sandbox::keychain, "items.bin", [] { foundation::Keychain::shared().load("any"); }},
        {"keychain key", &Sandbox::keychain, "device.key", [] { foundation::Keychain::shared().load("any"); }},
    };
    for (const auto& store : stores) {
        SCOPED_TRACE(store.name);
        // A new home in each pass, so the store has to read its file again and the cleanup runs
        // anew.
        testsupport::TemporaryHome home;
        const fs::path folder = store.folder();
        // A temporary is named after its file: a dot, the file name, a dot and six letters or
        // digits, such as ".defaults.json.a1B2c3".
        const std::string hidden = "." + store.file + ".";
        const std::vector<std::string> leftovers = {hidden + "a1B2c3", hidden + "ZZZZZZ", hidden + "000000"};
        const std::vector<std::string> others = {
            store.file + ".a1B2c3",  // not hidden
            hidden + "a1B2c",        // five letters
            hidden + "a1B2c3d",      // seven
            hidden + "a1B2-3",       // not a letter or digit
            "." + store.file + "a1B2c3",
            ".other.json.a1B2c3",
            "notes.txt",
        };
        for (const auto& name : leftovers) std::ofstream(folder / name) << "torn";
        for (const auto& name : others) std::ofstream(folder / name) << "kept";
        // A folder and a link under a temporary's name are not temporaries either.
        fs::create_directory(folder / (hidden + "Folder"));
        // The link's target lies outside the folder, so the last check can tell whether the
        // cleanup followed the link and changed it.
        std::ofstream(home.path() / "target") << "target";
        fs::create_symlink(home.path() / "target", folder / (hidden + "Link12"));
        // A write still running holds its temporary.
        const std::string held = hidden + "Held12";
        // "Held12" has the form of a leftover, as do "Folder" and "Link12", so only the lock can
        // spare it.
        int holder = ::open((folder / held).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(holder, 0);
        // An flock lock belongs to the open file, not to the process, so the store's own attempt
        // to lock it conflicts even within this test.
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);

        // Must run while the holder is open: closing it gives up the lock, and the file would then
        // count as a leftover.
        store.firstRead();
        ::close(holder);

        // The expected names leave out the three leftovers, so the comparison fails both when one
        // survives and when anything else is removed.
        std::set<std::string> expected(others.begin(), others.end());
        expected.insert({hidden + "Folder", hidden + "Link12", held});
        std::set<std::string> found = namesIn(folder);
        // What the store itself keeps there now (a new keychain writes its key) is not at stake.
        for (const char* own : {"defaults.json", "Cookies.json", "items.bin", "device.key"}) found.erase(own);
        EXPECT_EQ(found, expected);
        EXPECT_EQ(Sandbox::readFile(home.path() / "target"), "target");
    }
}

TEST(SandboxTest, FailedWritesAndReadsAnswerPlainly) {
    testsupport::TemporaryHome home;
    foundation::Console::Capture console;
    // The missing parent folder is not created for the caller; the write fails and says so on the
    // console.
    EXPECT_FALSE(Sandbox::writeFileAtomically(home.path() / "no-such-folder" / "x", std::string_view("x")));
    EXPECT_TRUE(console.contains("Sandbox: cannot"));
    EXPECT_EQ(Sandbox::readFile(home.path() / "missing"), std::nullopt);
    EXPECT_EQ(Sandbox::readFile(Sandbox::documents()), std::nullopt);  // a folder is not a file
}

TEST(SandboxTest, DefaultHomeUsesOnlyPlainSiteIds) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied now, because setenv may invalidate the text getenv returned. Afterwards the pointer
    // only tells whether the variable was set.
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/data/x", 1);
    // The ids are std::string so that the last one keeps its zero byte. An id becomes a single
    // folder name, so separators and dot names get no home at all.
    const std::pair<std::string, std::optional<fs::path>> cases[] = {
        {"1234", fs::path("/data/x/qvsite/1234")},
        {"site-a", fs::path("/data/x/qvsite/site-a")},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"../etc", std::nullopt},
        {"a/b", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& [siteId, expected] : cases) {
        SCOPED_TRACE(siteId);
        EXPECT_EQ(Sandbox::defaultHome(siteId), expected);
    }
    ::setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
    // A relative XDG_DATA_HOME is ignored in favour of the folder under HOME. With HOME unset
    // there is nothing to compare, so the check is skipped.
    if (const char* userHome = ::getenv("HOME")) {
        EXPECT_EQ(Sandbox::defaultHome("7"), fs::path(userHome) / ".local/share/qvsite/7");
    }
    // An unset variable must be unset again, as an empty one is a different state for later tests.
    if (saved) {
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

TEST(SandboxTest, TemporaryHomeTellsStoresAndCleansUp) {
    auto before = Sandbox::configuredHome();
    // Handlers stay registered for the life of the process, so register once and count changes.
    static int changes = 0;
    // A static is initialised once, so a repeated run in the same process does not add a second
    // handler and count each change twice.
    static const bool registered = [] {
        Sandbox::addHomeChangeHandler([] { ++changes; });
        return true;
    }();
    ASSERT_TRUE(registered);
    const int start = changes;
    fs::path made;
    {
        testsupport::TemporaryHome home;
        made = home.path();
        EXPECT_EQ(Sandbox::home(), made);
        // Setting the home notifies once and restoring it once more, hence start + 2 after the
        // scope.
        EXPECT_EQ(changes, start + 1);
        // Leaves a file behind, so the cleanup has to remove a tree that is not empty.
        Sandbox::writeFileAtomically(Sandbox::caches() / "f", std::string_view("x"));
    }
    EXPECT_EQ(changes, start + 2);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(Sandbox::configuredHome(), before);
}

}  // namespace
