#include "foundation/Sandbox.h"

#include <fcntl.h>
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
    std::string temporary = (folderPath / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) {
        Console::print("Sandbox: cannot create a temporary file in " + folderPath.string());
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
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
