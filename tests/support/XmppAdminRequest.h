#pragma once

#include <string>
#include <vector>

#include "cloud/MessagingServer.h"

namespace testsupport {

// Signs in to an XMPP server as an account, sends the stanzas that prepare a
// request (a room join, say), then one IQ stanza, and waits for the IQ's
// answer: what a fixture does as the server's admin over XMPP (kicks). Throws,
// with the server's error condition, when the answer is not a result or does
// not come within the I/O time-out.
void xmppAdminRequest(const cloud::MessagingServer& server, const std::string& account, const std::string& password,
                      const std::vector<std::string>& preparation, const std::string& iqXml);

}  // namespace testsupport
