/*
 * Finds resource files in one folder and answers typed lookups in that folder's Info.plist. The
 * plist is read and parsed at the first lookup and then kept in info_ until the path changes. One
 * mutex guards both path_ and info_, so a first lookup holds it while it loads, and results are
 * handed out as copies.
 */
#include "foundation/Bundle.h"


#include "foundation/Console.h"
#include "foundation/Sandbox.h"

namespace foundation {

namespace {

std::filesystem::path programFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : exe.parent_path();
}

bool isPlainName(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

}  // namespace

Bundle::Bundle(std::filesystem::path path) : path_(std::move(path)) {}

Bundle& Bundle::main() {
    static Bundle* bundle = new Bundle(programFolder() / "Resources");  // never destroyed
    return *bundle;
}

// Made absolute here, so a later change of the working directory does not move the bundle.
void Bundle::setMainPath(const std::filesystem::path& path) { main().setPath(std::filesystem::absolute(path)); }

void Bundle::setPath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
    // Without this, lookups would go on answering from the old folder's plist.
    info_.reset();
}

std::filesystem::path Bundle::path() {
    std::lock_guard lock(mutex_);
    return path_;
}

// The caller must hold mutex_, and the returned reference is good only until it is released, since
// setPath may then reset info_.
const PlistValue& Bundle::infoLocked() {
    if (info_) return *info_;
    // The absent value is stored before reading, so a missing or malformed file is reported once
    // and not read again until setPath.
    info_ = PlistValue();
    auto bytes = Sandbox::readFile(path_ / "Info.plist");
    if (!bytes) {
        Console::print("Bundle: no Info.plist in " + path_.string());
        return *info_;
    }
    auto parsed = PlistValue::parse(*bytes);
    if (!parsed || !parsed->dictionary()) {
        Console::print("Bundle: Info.plist in " + path_.string() + " is not a property-list dictionary");
        return *info_;
    }
    info_ = std::move(parsed);
    return *info_;
}

PlistValue Bundle::infoDictionary() {
    std::lock_guard lock(mutex_);
    return infoLocked();
}

PlistValue Bundle::infoValue(std::string_view key) {
    std::lock_guard lock(mutex_);
    return infoLocked()[key];
}

std::optional<std::string> Bundle::infoString(std::string_view key) { return infoValue(key).text(); }
std::optional<bool> Bundle::infoBool(std::string_view key) { return infoValue(key).boolean(); }
std::optional<int64_t> Bundle::infoInteger(std::string_view key) { return infoValue(key).integer(); }

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view ext) {
    // "png" and ".png" thus name the same file.
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    if (name.empty() || !isPlainName(name) || !isPlainName(ext)) return std::nullopt;
    std::string file(name);
    if (!ext.empty()) file += "." + std::string(ext);
    // path() locks only for the copy, so the file check runs without the mutex.
    auto candidate = path() / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) return std::nullopt;
    return candidate;
}

std::optional<std::vector<uint8_t>> Bundle::dataForResource(std::string_view name, std::string_view ext) {
    auto file = pathForResource(name, ext);
    if (!file) return std::nullopt;
    auto bytes = Sandbox::readFile(*file);
    if (!bytes) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace foundation
