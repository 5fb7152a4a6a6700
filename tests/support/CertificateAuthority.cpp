/*
 * Makes throw-away X.509 certificates with OpenSSL so that test servers can speak TLS to clients
 * that trust one test CA. The constructor signs the CA certificate with its own key and writes it
 * to a temp folder; issue() makes a fresh key for each server and signs with the CA key. Both
 * follow the same order: subject, key and dates, then issuer name and extensions, and the
 * signature last, because it covers all the rest.
 */
#include "support/CertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

void X509Deleter::operator()(X509* certificate) const { X509_free(certificate); }
void KeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void setName(X509_NAME* name, const std::string& commonName) {
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("QVSite Tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
}

// The context tells OpenSSL where key identifiers come from: the subject's is hashed from the
// certificate's own public key, the authority's is taken from the issuer. X509_add_ext stores a
// copy, so the extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509Ptr newCertificate(EVP_PKEY* key, const std::string& commonName) {
    X509Ptr certificate(X509_new());
    // Versions count from zero, so 2 means X.509 v3, which extensions need.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit leaves 127 random bits, so the encoded serial fits in 16 bytes without
    // a padding zero.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Starting an hour back tolerates a clock that runs a little behind; both offsets are seconds
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    setName(X509_get_subject_name(certificate.get()), commonName);
    return certificate;
}

}  // namespace

CertificateAuthority::CertificateAuthority(const std::string& commonName) : key_(newKey()) {
    certificate_ = newCertificate(key_.get(), commonName);
    X509_set_issuer_name(certificate_.get(), X509_get_subject_name(certificate_.get()));
    addExtension(certificate_.get(), certificate_.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate_.get(), certificate_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // issue() relies on this identifier: its "keyid:always" extension cannot be built when the
    // issuer has none.
    addExtension(certificate_.get(), certificate_.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(certificate_.get(), key_.get(), EVP_sha256()) > 0, "CA signature");

    std::string pattern = (std::filesystem::temp_directory_path() / "qvsite-ca-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder name
    // afterwards.
    check(mkdtemp(pattern.data()) != nullptr, "temp folder");
    folder_ = pattern;
    file_ = folder_ + "/ca.pem";
    std::ofstream(file_) << certificatePem();
}

CertificateAuthority::~CertificateAuthority() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

ServerIdentity CertificateAuthority::issue(const std::vector<std::string>& dnsNames,
                                           const std::vector<std::string>& ipAddresses) const {
    ServerIdentity identity;
    identity.key = newKey();
    identity.certificate = newCertificate(identity.key.get(), dnsNames.empty() ? "localhost" : dnsNames.front());
    X509* certificate = identity.certificate.get();
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate_.get()));
    std::string names;
    auto addName = [&names](const char* kind, const std::string& value) {
        if (!names.empty()) names += ',';
        names.append(kind).append(value);
    };
    for (const auto& name : dnsNames) addName("DNS:", name);
    for (const auto& address : ipAddresses) addName("IP:", address);
    addExtension(certificate, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, certificate_.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(certificate, certificate_.get(), NID_ext_key_usage, "serverAuth");
    addExtension(certificate, certificate_.get(), NID_authority_key_identifier, "keyid:always");
    if (!names.empty()) addExtension(certificate, certificate_.get(), NID_subject_alt_name, names);
    check(X509_sign(certificate, key_.get(), EVP_sha256()) > 0, "server signature");
    return identity;
}

std::string CertificateAuthority::certificatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate_.get());
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own buffer, so the text is copied before the BIO is freed.
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

void writePem(const ServerIdentity& identity, const std::string& certificateFile, const std::string& keyFile) {
    FILE* file = std::fopen(certificateFile.c_str(), "w");
    if (!file) throw std::runtime_error("cannot write " + certificateFile);
    PEM_write_X509(file, identity.certificate.get());
    std::fclose(file);
    // Appending when both paths are the same text keeps the certificate just written; otherwise
    // the key file starts afresh.
    file = std::fopen(keyFile.c_str(), keyFile == certificateFile ? "a" : "w");
    if (!file) throw std::runtime_error("cannot write " + keyFile);
    ::chmod(keyFile.c_str(), 0600);
    // The file's mode is set before the key goes in. With no cipher given the key is stored
    // unencrypted, so it loads without a passphrase.
    PEM_write_PrivateKey(file, identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

}  // namespace testsupport
