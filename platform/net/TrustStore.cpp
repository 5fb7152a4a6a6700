#include "net/TrustStore.h"

#include <curl/curl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <string>

#include "net/CurlLibrary.h"
#include "net/PemCertificates.h"

namespace net {

namespace {

// Where this libcurl looks for the system's authorities by default.
struct SystemLocations {
    std::string bundlePath;
    std::string folderPath;  // empty unless it is a folder
};

SystemLocations readSystemLocations() {
    SystemLocations locations;
    // Without libcurl there is no default of its own to read: only added authorities count.
    if (!CurlLibrary::load()) return locations;
    if (CURL* easy = curl_easy_init()) {
        char* text = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &text) == CURLE_OK && text) locations.bundlePath = text;
        text = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &text) == CURLE_OK && text) locations.folderPath = text;
        curl_easy_cleanup(easy);
    }
    std::error_code error;
    if (!locations.folderPath.empty() && !std::filesystem::is_directory(locations.folderPath, error)) {
        locations.folderPath.clear();
    }
    return locations;
}

const SystemLocations& systemLocations() {
    static const SystemLocations* locations = new SystemLocations(readSystemLocations());
    return *locations;
}

}  // namespace

const std::vector<X509*>& TrustStore::systemCertificates() {
    // Kept for the life of the process.
    static const std::vector<X509*>* bundle =
        new std::vector<X509*>(readPemCertificates(systemLocations().bundlePath).value_or(std::vector<X509*>()));
    return *bundle;
}

const std::string& TrustStore::systemBundlePath() { return systemLocations().bundlePath; }

X509_STORE* TrustStore::build(const std::vector<std::shared_ptr<const TrustedCertificates>>& extra) {
    X509_STORE* store = X509_STORE_new();
    // A hashed folder is read only when a chain asks for one of its names; the system keeps
    // the same authorities there as in its bundle, which costs tens of milliseconds and most
    // of a megabyte to read whole. The bundle serves only where there is no such folder.
    const std::string& folder = systemLocations().folderPath;
    if (!folder.empty()) {
        X509_STORE_load_path(store, folder.c_str());
    } else {
        for (X509* certificate : systemCertificates()) X509_STORE_add_cert(store, certificate);
    }
    for (const auto& set : extra) {
        for (X509* certificate : set->certificates()) X509_STORE_add_cert(store, certificate);
    }
    // As libcurl sets up its own stores.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

}  // namespace net
