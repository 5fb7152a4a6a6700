#pragma once

#include <string>

// libcurl, and the many libraries it needs (HTTP/2, SSH, LDAP, Kerberos, IDN, ...), are
// opened at run time rather than by the program loader: the HTTP engine opens them on its
// own thread while the program starts, so the start does not wait for them. The network
// layer calls curl's functions as usual; this module defines them and forwards each to the
// library it opened.
namespace net::CurlLibrary {

// Opens the library and runs its global set-up, once for the process and never undone;
// false, with the reason, when either fails. Every forwarded function waits for this
// first, so no curl call can overlap the set-up, which is not safe against them. The
// forwarded functions end the program with the reason, so entry points that can fail
// cleanly ask here first.
bool load(std::string* error = nullptr);

}  // namespace net::CurlLibrary
