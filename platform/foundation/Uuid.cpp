/*
 * Turns sixteen random bytes into UUID text, overwriting the version and variant bits before any
 * digit is written.
 */
#include "foundation/Uuid.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace foundation {

std::string Uuid::generate() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();           // no secure randomness: nothing safe to hand out
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 split the 32 digits as 8-4-4-4-12, which fills the 36
        // characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace foundation
