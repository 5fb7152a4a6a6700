#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <set>

#include "foundation/Console.h"
#include "foundation/Sandbox.h"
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
    EXPECT_EQ(modeOf(home.path() / "Library"), 0700u);
}

TEST(SandboxTest, AtomicWriteReplacesTheFileWithAPrivateOneAndLeavesNoTemporaries) {
    testsupport::TemporaryHome home;
    fs::path file = Sandbox::documents() / "data.bin";
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("first")));
    std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::vector<uint8_t>(binary.begin(), binary.end())));
    EXPECT_EQ(Sandbox::readFile(file), binary);
    EXPECT_EQ(modeOf(file), 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Sandbox::documents())) ++entries;
    EXPECT_EQ(entries, 1);
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("")));
    EXPECT_EQ(Sandbox::readFile(file), "");
}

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

// Lets this process write files of at most `bytes` bytes for a scope: a write past the limit
// fails with EFBIG (the signal it would raise is ignored meanwhile), as on a full disk.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST(SandboxTest, AReaderOfTheOldFileKeepsItsBytesWhileThePathGetsANewFile) {
    testsupport::TemporaryHome home;
    fs::path file = Sandbox::documents() / "data.json";
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("old contents")));
    const ino_t before = inodeOf(file);
    int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("new")));
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(Sandbox::readFile(file), "new");
    char buffer[64] = {};
    ssize_t n = ::pread(reader, buffer, sizeof buffer, 0);
    ::close(reader);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "old contents");
}

TEST(SandboxTest, AWriteThatFailsHalfwayLeavesThePreviousFileAsItWas) {
    testsupport::TemporaryHome home;
    fs::path file = Sandbox::documents() / "data.json";
    ASSERT_TRUE(Sandbox::writeFileAtomically(file, std::string_view("previous")));
    const ino_t before = inodeOf(file);
    bool written = true;
    {
        // Nothing in this scope may print: the test's own output may be a file past the limit.
        ScopedFileSizeLimit limit(4096);
        written = Sandbox::writeFileAtomically(file, std::string(64 * 1024, 'n'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Sandbox::readFile(file), "previous");
    EXPECT_EQ(inodeOf(file), before);
    EXPECT_EQ(namesIn(Sandbox::documents()), std::set<std::string>{"data.json"});
}

TEST(SandboxTest, FailedWritesAndReadsAnswerPlainly) {
    testsupport::TemporaryHome home;
    foundation::Console::Capture console;
    EXPECT_FALSE(Sandbox::writeFileAtomically(home.path() / "no-such-folder" / "x", std::string_view("x")));
    EXPECT_TRUE(console.contains("Sandbox: cannot"));
    EXPECT_EQ(Sandbox::readFile(home.path() / "missing"), std::nullopt);
    EXPECT_EQ(Sandbox::readFile(Sandbox::documents()), std::nullopt);  // a folder is not a file
}

TEST(SandboxTest, DefaultHomeUsesOnlyPlainSiteIds) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/data/x", 1);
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
    if (const char* userHome = ::getenv("HOME")) {
        EXPECT_EQ(Sandbox::defaultHome("7"), fs::path(userHome) / ".local/share/qvsite/7");
    }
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
        EXPECT_EQ(changes, start + 1);
        Sandbox::writeFileAtomically(Sandbox::caches() / "f", std::string_view("x"));
    }
    EXPECT_EQ(changes, start + 2);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(Sandbox::configuredHome(), before);
}

}  // namespace
