#include "foundation/Sandbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "foundation/Console.h"

namespace foundation {

namespace {

struct State {
    std::mutex mutex;
    std::optional<Sandbox::Path> home;
    std::vector<std::function<void()>> handlers;
};

State& state() {
    static State* s = new State();  // never destroyed: stores may be used during exit
    return *s;
}

// Creates path and any missing parents below base with mode 0700.
bool makeFolders(const Sandbox::Path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return true;
    if (path.has_parent_path() && path.parent_path() != path && !makeFolders(path.parent_path())) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        Console::print("Sandbox: cannot create folder " + path.string());
        return false;
    }
    return true;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A write's temporary is the file's name behind a dot, a dot and the six letters or digits
// that mkstemp puts in place of "XXXXXX": hidden next to the file, and never the name of
// anything else the stores keep.
constexpr size_t kTemporarySuffixLength = 6;

std::string temporaryPrefix(const Sandbox::Path& path) { return "." + path.filename().string() + "."; }

bool isTemporaryName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kTemporarySuffixLength || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        char c = name[i];
        bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

bool lockExclusively(int fd, bool wait) {
    while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Makes a new 0600 temporary for path and holds it locked until it is closed, so that
// removeLeftoverTemporaries (of this or another process on the same home) never takes a
// temporary that is being written. One that was taken between its creation and the lock is
// replaced by a new one. -1 when none can be made.
int openTemporary(const Sandbox::Path& folderPath, const Sandbox::Path& path, std::string& temporary) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        temporary = (folderPath / (temporaryPrefix(path) + std::string(kTemporarySuffixLength, 'X'))).string();
        int fd = ::mkstemp(temporary.data());  // mode 0600
        if (fd < 0) return -1;
        struct stat info {};
        if (lockExclusively(fd, true) && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
        ::close(fd);
    }
    return -1;
}

}  // namespace

namespace {

void changeHome(std::optional<Sandbox::Path> home) {
    std::vector<std::function<void()>> handlers;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.home = std::move(home);
        handlers = s.handlers;
    }
    for (auto& handler : handlers) handler();
}

}  // namespace

void Sandbox::setHome(const Path& path) { changeHome(std::filesystem::absolute(path)); }

void Sandbox::clearHome() { changeHome(std::nullopt); }

std::optional<Sandbox::Path> Sandbox::configuredHome() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.home;
}

std::optional<Sandbox::Path> Sandbox::defaultHome(std::string_view siteId) {
    if (siteId.empty() || siteId == "." || siteId == ".." || siteId.find('/') != std::string_view::npos ||
        siteId.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    Path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = Path(home) / ".local" / "share";
    } else {
        return std::nullopt;
    }
    return base / "qvsite" / std::string(siteId);
}

Sandbox::Path Sandbox::home() {
    Path path;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        path = s.home ? *s.home : defaultHome("default").value_or(std::filesystem::temp_directory_path() / "qvsite");
    }
    makeFolders(path);
    return path;
}

Sandbox::Path Sandbox::folder(const char* relative) {
    Path path = home() / relative;
    makeFolders(path);
    return path;
}

Sandbox::Path Sandbox::documents() { return folder("Documents"); }
Sandbox::Path Sandbox::preferences() { return folder("Library/Preferences"); }
Sandbox::Path Sandbox::keychain() { return folder("Library/Keychain"); }
Sandbox::Path Sandbox::cookies() { return folder("Library/Cookies"); }
Sandbox::Path Sandbox::caches() { return folder("Library/Caches"); }
Sandbox::Path Sandbox::tmp() { return folder("tmp"); }

bool Sandbox::writeFileAtomically(const Path& path, std::string_view bytes) {
    Path folderPath = path.has_parent_path() ? path.parent_path() : Path(".");
    std::string temporary;
    int fd = openTemporary(folderPath, path, temporary);
    if (fd < 0) {
        Console::print("Sandbox: cannot create a temporary file in " + folderPath.string());
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // Renamed while still held, so that no sweep takes it between the last byte and the rename;
    // the bytes are synced, so closing cannot lose them any more.
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    ::close(fd);
    if (ok) {
        // Make the rename itself durable.
        int dir = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }
    ::unlink(temporary.c_str());
    Console::print("Sandbox: cannot write " + path.string());
    return false;
}

void Sandbox::removeLeftoverTemporaries(const Path& path) {
    Path folderPath = path.has_parent_path() ? path.parent_path() : Path(".");
    const std::string prefix = temporaryPrefix(path);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folderPath, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (!isTemporaryName(name, prefix)) continue;
        // Only a plain file of ours that no write holds: links, folders and files of a write
        // still running stay.
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lockExclusively(fd, false) &&
            ::lstat(entry.path().c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            if (::unlink(entry.path().c_str()) == 0) Console::print("Sandbox: removed the leftover " + name);
        }
        ::close(fd);
    }
}

bool Sandbox::writeFileAtomically(const Path& path, const std::vector<uint8_t>& bytes) {
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> Sandbox::readFile(const Path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;  // a folder, or an I/O error
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

void Sandbox::addHomeChangeHandler(std::function<void()> handler) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.handlers.push_back(std::move(handler));
}

}  // namespace foundation
