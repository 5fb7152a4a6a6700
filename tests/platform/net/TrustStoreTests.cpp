#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "net/NetworkSettings.h"
#include "net/TrustStore.h"
#include "support/TemporaryHome.h"

namespace {

using Store = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)>;

// The store looks the system's authorities up by name rather than holding the bundle: every
// one of the bundle's must still be found, as a chain that ends in it asks for it.
TEST(TrustStoreTest, EveryAuthorityOfTheSystemsBundleIsFoundByItsName) {
    const auto& system = net::TrustStore::systemCertificates();
    ASSERT_FALSE(system.empty()) << "no system authorities in " << net::TrustStore::systemBundlePath();
    Store store(net::TrustStore::build({}), &X509_STORE_free);
    ASSERT_TRUE(store);
    StoreContext context(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    ASSERT_EQ(X509_STORE_CTX_init(context.get(), store.get(), nullptr, nullptr), 1);
    for (X509* authority : system) {
        // Several authorities may share a name; the one asked for must be among them.
        STACK_OF(X509)* named = X509_STORE_CTX_get1_certs(context.get(), X509_get_subject_name(authority));
        bool found = false;
        for (int i = 0; named && i < sk_X509_num(named); ++i)
            found |= X509_cmp(sk_X509_value(named, i), authority) == 0;
        sk_X509_pop_free(named, X509_free);
        char name[256];
        EXPECT_TRUE(found) << X509_NAME_oneline(X509_get_subject_name(authority), name, sizeof name);
    }
}

// An authority file that cannot be read adds nothing and says why; the trusted set stays as it was.
TEST(TrustStoreTest, AnAuthorityFileThatIsMissingOrHoldsNoCertificateIsRefusedWithTheReason) {
    testsupport::TemporaryHome home;
    const std::string missing = (home.path() / "missing.pem").string();
    const std::string text = (home.path() / "text.pem").string();
    std::ofstream(text) << "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {{missing, "cannot open " + missing}, {text, "no PEM certificate in " + text}};
    auto& settings = net::NetworkSettings::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto generation = settings.trustGeneration();
        const auto trusted = settings.trustSnapshot().certificates.size();
        std::string error;
        EXPECT_FALSE(settings.addTrustedCaFile(c.path, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(settings.trustGeneration(), generation);
        EXPECT_EQ(settings.trustSnapshot().certificates.size(), trusted);
    }
}

}  // namespace
