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
    ~BundleFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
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

bool writeBundle(const std::string& path, const NetworkSettings::TrustSnapshot& trust) {
    const std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) return false;
    bool written = true;
    for (X509* certificate : TrustStore::systemCertificates()) written &= PEM_write_X509(file, certificate) == 1;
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

}  // namespace

std::string TrustBundleFile::current() {
    static std::mutex mutex;
    static BundleFolder folder;
    static uint64_t writtenGeneration = 0;
    static std::string writtenPath;

    const auto trust = NetworkSettings::shared().trustSnapshot();
    if (trust.certificates.empty()) return {};
    std::lock_guard lock(mutex);
    if (!writtenPath.empty() && writtenGeneration == trust.generation) return writtenPath;
    const std::string base = folder.path();
    if (base.empty()) return {};
    // A new name per set: a reader that opened the previous file keeps its own copy.
    const std::string path = base + "/authorities-" + std::to_string(trust.generation) + ".pem";
    if (!writeBundle(path, trust)) return {};
    writtenGeneration = trust.generation;
    writtenPath = path;
    return path;
}

}  // namespace net
