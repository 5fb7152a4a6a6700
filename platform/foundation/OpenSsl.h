#pragma once

#include <string>

// OpenSSL's libraries are opened on the first call into them rather than by the program
// loader (OpenSslFunctions.cpp): binding libcrypto costs a start several milliseconds that
// a start showing pages does not need to spend first.
namespace foundation::OpenSsl {

// Opens libcrypto and sets it up, once for the process; false, with the reason, when it
// cannot be opened. Every forwarded call does this first. Set up so, OpenSSL stays set up
// until the process ends: a thread that ends, even during the exit, frees what OpenSSL
// keeps for it, in whatever order the exit ends the program's threads and objects. Code
// that lets another library set OpenSSL up (libcurl) calls this before it.
bool load(std::string* error = nullptr);
// Sets OpenSSL up now, as load() does, where the program has it loaded already (a program
// that links it itself, as the tests' servers do, and may set it up otherwise at any
// time); elsewhere it waits for the first call.
void setUpIfLinked();

}  // namespace foundation::OpenSsl
