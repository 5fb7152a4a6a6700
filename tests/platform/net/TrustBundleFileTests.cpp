/*
 * Checks the certificate file that TrustBundleFile writes from the system's authorities and those
 * added to NetworkSettings, and that its folder can be removed and written again. The settings are
 * shared by the whole process, so a test that adds an authority must take it out again and remove
 * the files, or later tests would see them.
 */
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "net/NetworkSettings.h"
#include "net/PemCertificates.h"
#include "net/TrustBundleFile.h"
#include "net/TrustStore.h"
#include "support/CertificateAuthority.h"

namespace {

namespace fs = std::filesystem;

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Reads a PEM file into owning pointers, since the raw X509 pointers handed back have to be freed
// here. A read that gives no value becomes an empty vector, which the callers' size checks turn
// into a failure.
std::vector<Certificate> readCertificates(const std::string& path) {
    std::vector<Certificate> certificates;
    for (X509* certificate : net::readPemCertificates(path).value_or(std::vector<X509*>())) {
        certificates.emplace_back(certificate, &X509_free);
    }
    return certificates;
}

// FFmpeg trusts only what the file holds: an added authority must not take the system's away.
TEST(TrustBundleFileTest, TheFileHoldsTheSystemsAuthoritiesThenTheAddedOnes) {
    const auto& system = net::TrustStore::systemCertificates();
    ASSERT_FALSE(system.empty()) << "no system authorities in " << net::TrustStore::systemBundlePath();
    testsupport::CertificateAuthority authority;
    auto& settings = net::NetworkSettings::shared();
    ASSERT_TRUE(settings.addTrustedCaFile(authority.certificateFile()));
    const auto written = readCertificates(net::TrustBundleFile::current());
    const auto added = readCertificates(authority.certificateFile());
    ASSERT_EQ(added.size(), 1u);
    // With n system authorities the file must hold n + 1. The assertion also keeps the index in
    // the loop below within bounds.
    ASSERT_EQ(written.size(), system.size() + 1);
    for (size_t i = 0; i < system.size(); ++i) EXPECT_EQ(X509_cmp(written[i].get(), system[i]), 0) << i;
    EXPECT_EQ(X509_cmp(written.back().get(), added.front().get()), 0);
    net::TrustBundleFile::removeFiles();
    settings.removeTrustedCaFile(authority.certificateFile());
}

// The program ends without static destructors, so the bundle's folder goes only when asked.
TEST(TrustBundleFileTest, RemovingTheFilesTakesTheFolderAwayAndALaterCallWritesThemAgain) {
    testsupport::CertificateAuthority authority;
    auto& settings = net::NetworkSettings::shared();
    ASSERT_TRUE(settings.addTrustedCaFile(authority.certificateFile()));
    const std::string first = net::TrustBundleFile::current();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(fs::exists(first));
    // The folder is worked out from the file's path now, so that its absence can be checked after
    // the removal.
    const fs::path folder = fs::path(first).parent_path();

    net::TrustBundleFile::removeFiles();
    EXPECT_FALSE(fs::exists(folder));

    const std::string again = net::TrustBundleFile::current();
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(fs::exists(again));
    net::TrustBundleFile::removeFiles();
    settings.removeTrustedCaFile(authority.certificateFile());
}

}  // namespace
