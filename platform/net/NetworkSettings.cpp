/*
 * Holds the process's connection redirects and extra trusted certificates in two maps behind one
 * mutex. Readers get copies made under the lock; for certificates these are shared pointers, so a
 * set removed from the map lives until its last holder lets go. Each change to the trusted map
 * also advances a generation number under the same lock, which tells a reader whether the sets it
 * took earlier are still current.
 */
#include "net/NetworkSettings.h"

#include <openssl/x509.h>

#include "net/PemCertificates.h"

namespace net {

TrustedCertificates::~TrustedCertificates() {
    for (X509* certificate : certificates_) X509_free(certificate);
}

void TrustedCertificates::add(X509* certificate) { certificates_.push_back(certificate); }

NetworkSettings& NetworkSettings::shared() {
    static NetworkSettings settings;
    return settings;
}

void NetworkSettings::setConnectTo(const std::string& host, int port, const std::string& address, int targetPort) {
    std::lock_guard lock(mutex_);
    connectTo_[{host, port}] = {address, targetPort};
}

void NetworkSettings::removeConnectTo(const std::string& host, int port) {
    std::lock_guard lock(mutex_);
    connectTo_.erase({host, port});
}

void NetworkSettings::clearConnectTo() {
    std::lock_guard lock(mutex_);
    connectTo_.clear();
}

std::vector<std::string> NetworkSettings::connectToEntries() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> entries;
    for (const auto& [from, to] : connectTo_) {
        // Host "a.test" and port 443 sent to "localhost" and 8443 give
        // "a.test:443:localhost:8443".
        entries.push_back(from.first + ":" + std::to_string(from.second) + ":" + to.first + ":" +
                          std::to_string(to.second));
    }
    return entries;
}

std::optional<std::pair<std::string, int>> NetworkSettings::connectTo(const std::string& host, int port) const {
    std::lock_guard lock(mutex_);
    auto found = connectTo_.find({host, port});
    if (found == connectTo_.end()) return std::nullopt;
    return found->second;
}

namespace {

bool readCertificates(const std::string& path, TrustedCertificates& into, std::string* error) {
    auto certificates = readPemCertificates(path);
    if (!certificates) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    for (X509* certificate : *certificates) into.add(certificate);
    if (certificates->empty()) {
        if (error) *error = "no PEM certificate in " + path;
        return false;
    }
    return true;
}

}  // namespace

bool NetworkSettings::addTrustedCaFile(const std::string& path, std::string* error) {
    auto trusted = std::make_shared<TrustedCertificates>();
    // Reading before taking the lock keeps other threads from waiting on the disk, and a failed
    // read returns with the map and generation untouched.
    if (!readCertificates(path, *trusted, error)) return false;
    std::lock_guard lock(mutex_);
    // A path added again replaces its earlier set and still advances the generation, even if the
    // file is the same.
    trusted_[path] = std::move(trusted);
    ++trustGeneration_;
    return true;
}

void NetworkSettings::removeTrustedCaFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Erasing an unknown path removes nothing, so the generation stays put.
    if (trusted_.erase(path)) ++trustGeneration_;
}

void NetworkSettings::clearTrustedCas() {
    std::lock_guard lock(mutex_);
    // Must come before the clear, after which the map is empty and the change would go uncounted.
    if (!trusted_.empty()) ++trustGeneration_;
    trusted_.clear();
}

std::vector<std::shared_ptr<const TrustedCertificates>> NetworkSettings::trustedCas() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<const TrustedCertificates>> all;
    for (const auto& [path, certificates] : trusted_) all.push_back(certificates);
    return all;
}

uint64_t NetworkSettings::trustGeneration() const {
    std::lock_guard lock(mutex_);
    return trustGeneration_;
}

NetworkSettings::TrustSnapshot NetworkSettings::trustSnapshot() const {
    std::lock_guard lock(mutex_);
    TrustSnapshot snapshot;
    // Separate calls to trustGeneration and trustedCas could pair an old number with a newer set
    // if a change fell between them.
    snapshot.generation = trustGeneration_;
    for (const auto& [path, certificates] : trusted_) snapshot.certificates.push_back(certificates);
    return snapshot;
}

}  // namespace net
