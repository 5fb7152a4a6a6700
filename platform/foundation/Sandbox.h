#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// The app's private folders, all under one home folder:
//   Documents/, Library/Preferences/, Library/Keychain/, Library/Cookies/, Library/Caches/, tmp/.
// Each folder is created on demand with mode 0700; stores write their files with
// writeFileAtomically, so a crash never leaves a torn file. Safe from any thread.
class Sandbox {
public:
    using Path = std::filesystem::path;

    // Points the sandbox at path (made absolute). Every store that caches state
    // forgets it and loads again from the new home on its next use.
    static void setHome(const Path& path);
    // The home set with setHome, if any (without creating anything).
    static std::optional<Path> configuredHome();
    // Forgets the set home, so that the next use falls back to defaultHome("default"); stores reset as for setHome.
    static void clearHome();
    // $XDG_DATA_HOME/qvsite/<siteId> (else ~/.local/share/qvsite/<siteId>). A site id that is not
    // a plain name (empty, ".", "..", or holding "/") is not used as a folder name: nullopt.
    static std::optional<Path> defaultHome(std::string_view siteId);

    static Path home();
    static Path documents();
    static Path preferences();
    static Path keychain();
    static Path cookies();
    static Path caches();
    static Path tmp();

    // Writes bytes to a temporary 0600 file in path's folder, syncs it and renames it
    // over path. False (and path untouched) when any step fails.
    static bool writeFileAtomically(const Path& path, std::string_view bytes);
    static bool writeFileAtomically(const Path& path, const std::vector<uint8_t>& bytes);
    // Removes the temporary files that writes of path cut short by a crash left in its folder
    // (".<name>.XXXXXX", as writeFileAtomically names them). Nothing else is touched, and a
    // temporary that a running write still holds stays. Stores call it when they first read path.
    static void removeLeftoverTemporaries(const Path& path);
    // The whole file, or nullopt when it cannot be read.
    static std::optional<std::string> readFile(const Path& path);

    // Called (on the thread that calls setHome, outside any sandbox lock) after the home changes.
    // Stores register once, when they are created.
    static void addHomeChangeHandler(std::function<void()> handler);

private:
    static Path folder(const char* relative);
};

}  // namespace foundation
