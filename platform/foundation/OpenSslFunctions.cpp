// The OpenSSL functions this program calls, each defined here and forwarded to the library,
// which opens on the first of them (foundation/OpenSsl.h).
#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "foundation/OpenSsl.h"
#include "foundation/RuntimeLibrary.h"

namespace {

// Two steps, because # quotes its operand unexpanded: this macro first turns OPENSSL_VERSION_MAJOR
// into its number, and the inner one quotes that. Were the major 7, "libcrypto.so." would become
// "libcrypto.so.7"; with a single macro the name would end in the words OPENSSL_VERSION_MAJOR.
#define QV_NAME_WITH_VERSION(name, version) QV_NAME_WITH_VERSION_TEXT(name, version)
// The adjacent literals join into one that lives as long as the program. RuntimeLibrary keeps only
// the pointer, so a name built at run time would have to be kept alive as well.
#define QV_NAME_WITH_VERSION_TEXT(name, version) name #version

// Each by the major version the program was built against; never destroyed, as calls
// may come from other threads at exit.
foundation::RuntimeLibrary& crypto() {
    // The initialiser of a static runs once and other threads wait for it, so no forwarded call
    // gets the library before it is set up. Nothing inside may call crypto() again, not even
    // through a forwarded function: re-entering the initialisation is undefined behaviour.
    static auto* library = [] {
        auto* opened =
            new foundation::RuntimeLibrary(QV_NAME_WITH_VERSION("libcrypto.so.", OPENSSL_VERSION_MAJOR), "openssl");
        // Not forwarded like the others: this is the call that sets the library up. Left to
        // itself OpenSSL would set itself up on its first call, from any thread, to be torn
        // down at exit, perhaps before a thread that still uses it has ended.
        if (opened->load()) {
            // Looked up by name because a plain call would land on the forwarder below, which
            // calls crypto() and so re-enters this initialiser. symbol() ends the program when the
            // function is missing, so setUp is not null.
            auto setUp = reinterpret_cast<decltype(&OPENSSL_init_crypto)>(opened->symbol("OPENSSL_init_crypto"));
            setUp(OPENSSL_INIT_NO_ATEXIT, nullptr);
        }
        // Returned even when opening failed: OpenSsl::load() then reports the reason, while a
        // forwarded call stops the program in symbol().
        return opened;
    }();
    return *library;
}

foundation::RuntimeLibrary& ssl() {
    static auto* library = [] {
        // libssl depends on libcrypto and sets it up on its own first use, so the set-up without
        // an exit handler has to come before that.
        crypto();
        // Only stores the names. The library is opened by the first symbol() call, made in a
        // forwarder.
        return new foundation::RuntimeLibrary(QV_NAME_WITH_VERSION("libssl.so.", OPENSSL_VERSION_MAJOR), "openssl");
    }();
    return *library;
}

}  // namespace

// crypto() has already tried to open the library, so this load() opens nothing: it returns the
// remembered outcome and copies the reason, which is empty on success.
bool foundation::OpenSsl::load(std::string* error) { return crypto().load(error); }

void foundation::OpenSsl::setUpIfLinked() {
    // RTLD_NOLOAD gives a handle only if the library is already in the process and does not map it
    // otherwise, so the check itself costs no early load.
    void* linked = dlopen(QV_NAME_WITH_VERSION("libcrypto.so.", OPENSSL_VERSION_MAJOR), RTLD_LAZY | RTLD_NOLOAD);
    if (!linked) return;
    // The handle above counts as a reference even with RTLD_NOLOAD, so it is given back; crypto()
    // takes its own, which is never released.
    dlclose(linked);
    // Called for its effect: the first call opens and sets up the library, later ones change
    // nothing.
    crypto();
}

// Each definition must match OpenSSL's declaration above, which the compiler checks.
#define QV_FORWARD(library, result, name, parameters, arguments)                           \
    result(name) parameters {                                                              \
        static const auto real = reinterpret_cast<decltype(&name)>(library.symbol(#name)); \
        return real arguments;                                                             \
    }

extern "C" {

// libcrypto
QV_FORWARD(crypto(), void, ERR_clear_error, (void), ())
QV_FORWARD(crypto(), int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * ctx, int type, int arg, void* ptr),
           (ctx, type, arg, ptr))
QV_FORWARD(crypto(), void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * c), (c))
QV_FORWARD(crypto(), EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
QV_FORWARD(crypto(), int, EVP_DecodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n))
QV_FORWARD(crypto(), int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char* outm, int* outl),
           (ctx, outm, outl))
QV_FORWARD(crypto(), int, EVP_DecryptInit_ex,
           (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
            const unsigned char* iv),
           (ctx, cipher, impl, key, iv))
QV_FORWARD(crypto(), int, EVP_DecryptUpdate,
           (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
           (ctx, out, outl, in, inl))
QV_FORWARD(crypto(), int, EVP_Digest,
           (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl),
           (data, count, md, size, type, impl))
QV_FORWARD(crypto(), int, EVP_DigestFinal_ex, (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* s), (ctx, md, s))
QV_FORWARD(crypto(), int, EVP_DigestInit_ex, (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* impl), (ctx, type, impl))
QV_FORWARD(crypto(), int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void* d, size_t cnt), (ctx, d, cnt))
QV_FORWARD(crypto(), int, EVP_EncodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n))
QV_FORWARD(crypto(), int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl), (ctx, out, outl))
QV_FORWARD(crypto(), int, EVP_EncryptInit_ex,
           (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
            const unsigned char* iv),
           (ctx, cipher, impl, key, iv))
QV_FORWARD(crypto(), int, EVP_EncryptUpdate,
           (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
           (ctx, out, outl, in, inl))
QV_FORWARD(crypto(), void, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
QV_FORWARD(crypto(), EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
QV_FORWARD(crypto(), int, EVP_MD_get_size, (const EVP_MD* md), (md))
QV_FORWARD(crypto(), const EVP_CIPHER*, EVP_aes_256_gcm, (void), ())
QV_FORWARD(crypto(), const EVP_MD*, EVP_md5, (void), ())
QV_FORWARD(crypto(), const EVP_MD*, EVP_sha1, (void), ())
QV_FORWARD(crypto(), const EVP_MD*, EVP_sha256, (void), ())
QV_FORWARD(crypto(), const EVP_MD*, EVP_sha512, (void), ())
QV_FORWARD(crypto(), unsigned char*, HMAC,
           (const EVP_MD* evp_md, const void* key, int key_len, const unsigned char* data, size_t data_len,
            unsigned char* md, unsigned int* md_len),
           (evp_md, key, key_len, data, data_len, md, md_len))
QV_FORWARD(crypto(), int, OPENSSL_init_crypto, (uint64_t opts, const OPENSSL_INIT_SETTINGS* settings), (opts, settings))
QV_FORWARD(crypto(), X509*, PEM_read_X509, (FILE * out, X509** x, pem_password_cb* cb, void* u), (out, x, cb, u))
QV_FORWARD(crypto(), int, PEM_write_X509, (FILE * out, const X509* x), (out, x))
QV_FORWARD(crypto(), int, PKCS5_PBKDF2_HMAC,
           (const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter, const EVP_MD* digest,
            int keylen, unsigned char* out),
           (pass, passlen, salt, saltlen, iter, digest, keylen, out))
QV_FORWARD(crypto(), int, RAND_bytes, (unsigned char* buf, int num), (buf, num))
QV_FORWARD(crypto(), int, X509_STORE_add_cert, (X509_STORE * ctx, X509* x), (ctx, x))
QV_FORWARD(crypto(), void, X509_STORE_free, (X509_STORE * v), (v))
QV_FORWARD(crypto(), int, X509_STORE_load_path, (X509_STORE * ctx, const char* path), (ctx, path))
QV_FORWARD(crypto(), X509_STORE*, X509_STORE_new, (void), ())
QV_FORWARD(crypto(), int, X509_STORE_set_flags, (X509_STORE * ctx, unsigned long flags), (ctx, flags))
QV_FORWARD(crypto(), void, X509_free, (X509 * a), (a))

// libssl
QV_FORWARD(ssl(), X509_STORE*, SSL_CTX_get_cert_store, (const SSL_CTX* a0), (a0))
QV_FORWARD(ssl(), void, SSL_CTX_set1_cert_store, (SSL_CTX * a0, X509_STORE* a1), (a0, a1))
QV_FORWARD(ssl(), int, SSL_session_reused, (const SSL* s), (s))

}  // extern "C"
