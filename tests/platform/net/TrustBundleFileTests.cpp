#include <gtest/gtest.h>

#include <filesystem>

#include "net/NetworkSettings.h"
#include "net/TrustBundleFile.h"
#include "support/CertificateAuthority.h"

namespace {

namespace fs = std::filesystem;

// The program ends without static destructors, so the bundle's folder goes only when asked.
TEST(TrustBundleFileTest, RemovingTheFilesTakesTheFolderAwayAndALaterCallWritesThemAgain) {
    testsupport::CertificateAuthority authority;
    auto& settings = net::NetworkSettings::shared();
    ASSERT_TRUE(settings.addTrustedCaFile(authority.certificateFile()));
    const std::string first = net::TrustBundleFile::current();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(fs::exists(first));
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
