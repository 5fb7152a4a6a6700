#include "net/TrustStore.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <string>

#include "net/CurlLibrary.h"

namespace net {

namespace {

struct SystemAuthorities {
    std::vector<X509*> bundle;
    std::string path;
};

// Where this libcurl looks for the system's authorities by default.
SystemAuthorities readSystemAuthorities() {
    SystemAuthorities system;
    std::string bundlePath;
    // Without libcurl there is no default of its own to read: only added authorities count.
    if (!CurlLibrary::load()) return system;
    if (CURL* easy = curl_easy_init()) {
        char* text = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &text) == CURLE_OK && text) bundlePath = text;
        text = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &text) == CURLE_OK && text) system.path = text;
        curl_easy_cleanup(easy);
    }
    if (bundlePath.empty()) return system;
    if (FILE* file = std::fopen(bundlePath.c_str(), "rb")) {
        while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
            system.bundle.push_back(certificate);
        }
        std::fclose(file);
    }
    return system;
}

const SystemAuthorities& systemAuthorities() {
    // Kept for the life of the process.
    static const SystemAuthorities* system = new SystemAuthorities(readSystemAuthorities());
    return *system;
}

}  // namespace

const std::vector<X509*>& TrustStore::systemCertificates() { return systemAuthorities().bundle; }

X509_STORE* TrustStore::build(const std::vector<std::shared_ptr<const TrustedCertificates>>& extra) {
    const SystemAuthorities& system = systemAuthorities();
    X509_STORE* store = X509_STORE_new();
    for (X509* certificate : system.bundle) X509_STORE_add_cert(store, certificate);
    // A hashed folder is only read when a chain asks for one of its names.
    if (!system.path.empty()) X509_STORE_load_path(store, system.path.c_str());
    for (const auto& set : extra) {
        for (X509* certificate : set->certificates()) X509_STORE_add_cert(store, certificate);
    }
    // As libcurl sets up its own stores.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

}  // namespace net
