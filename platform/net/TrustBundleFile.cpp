#include "net/TrustBundleFile.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "net/NetworkSettings.h"
#include "net/TrustStore.h"

namespace net {

namespace {

// One private folder per process, removed when the process ends.
class BundleFolder {
public:
    ~BundleFolder() { remove(); }

    void remove() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

    std::string path() {
        if (path_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "qvsite-trust-XXXXXX").string();
            if (::mkdtemp(pattern.data())) path_ = pattern;
        }
        return path_;
    }

private:
    std::string path_;
};

// Copies a PEM file's text, ending it with a line break. A missing file adds nothing.
bool appendFile(FILE* to, const std::string& path) {
    if (path.empty()) return true;
    FILE* from = std::fopen(path.c_str(), "rb");
    if (!from) return true;
    char buffer[65536];
    bool copied = true;
    int last = '\n';
    while (size_t read = std::fread(buffer, 1, sizeof buffer, from)) {
        copied &= std::fwrite(buffer, 1, read, to) == read;
        last = buffer[read - 1];
    }
    copied &= !std::ferror(from);
    std::fclose(from);
    if (last != '\n') copied &= std::fputc('\n', to) != EOF;
    return copied;
}

bool writeBundle(const std::string& path, const NetworkSettings::TrustSnapshot& trust) {
    const std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) return false;
    // The system's bundle goes in as it stands: parsing and writing it again took
    // tens of milliseconds, and the first caller is the app's launch.
    bool written = appendFile(file, TrustStore::systemBundlePath());
    for (const auto& set : trust.certificates) {
        for (X509* certificate : set->certificates()) written &= PEM_write_X509(file, certificate) == 1;
    }
    written &= std::fclose(file) == 0;
    std::error_code error;
    if (written) std::filesystem::rename(partial, path, error);
    if (!written || error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

struct BundleState {
    std::mutex mutex;
    BundleFolder folder;
    uint64_t writtenGeneration = 0;
    std::string writtenPath;
};

BundleState& state() {
    static BundleState bundle;
    return bundle;
}

}  // namespace

std::string TrustBundleFile::current() {
    const auto trust = NetworkSettings::shared().trustSnapshot();
    if (trust.certificates.empty()) return {};
    BundleState& bundle = state();
    std::lock_guard lock(bundle.mutex);
    if (!bundle.writtenPath.empty() && bundle.writtenGeneration == trust.generation) return bundle.writtenPath;
    const std::string base = bundle.folder.path();
    if (base.empty()) return {};
    // A new name per set: a reader that opened the previous file keeps its own copy.
    const std::string path = base + "/authorities-" + std::to_string(trust.generation) + ".pem";
    if (!writeBundle(path, trust)) return {};
    bundle.writtenGeneration = trust.generation;
    bundle.writtenPath = path;
    return path;
}

void TrustBundleFile::removeFiles() {
    BundleState& bundle = state();
    std::lock_guard lock(bundle.mutex);
    bundle.folder.remove();
    bundle.writtenPath.clear();
}

}  // namespace net
