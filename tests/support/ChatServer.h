#pragma once

#include <cstddef>
#include <string>

#include "cloud/MessagingServer.h"
#include "support/CertificateAuthority.h"

namespace testsupport {

// What the messaging tests ask of an XMPP server fixture, so that the same cases
// run against each server the README names. Names given to it must be plain
// (letters, digits, '-', '_'): they go into the servers' control commands.
class ChatServer {
public:
    virtual ~ChatServer() = default;

    // The server's name, for the names of parameterised cases.
    virtual std::string name() const = 0;
    // Where the messaging client reaches this server.
    virtual cloud::MessagingServer messagingServer() const = 0;

    virtual void createAccount(const std::string& memberId, const std::string& password) = 0;
    // Gives an existing account another password; the server may end its sessions.
    virtual void changePassword(const std::string& memberId, const std::string& password) = 0;
    virtual void createRoom(const std::string& roomId) = 0;
    // Removes the member from the room as the service's admin.
    virtual void kick(const std::string& roomId, const std::string& memberId) = 0;
    // Whether the room counts the member among its occupants, under the member id as nickname.
    virtual bool seats(const std::string& roomId, const std::string& memberId) = 0;
    // Ends the room as the service's admin; its occupants are told that it is gone.
    virtual void destroyRoom(const std::string& roomId) = 0;
    // Ends every session of the member's account, as a lost connection would.
    virtual void dropConnections(const std::string& memberId) = 0;
    // Delivers a raw message stanza to the room's members as coming from the
    // occupant `nick`, the way the room passes on what an occupant sends, but
    // without the room's checks: how hostile content reaches a client.
    virtual void injectIntoRoom(const std::string& roomId, const std::string& nick, const std::string& messageXml) = 0;
    // How many sign-ins the server has refused, and accepted for this member, as
    // far as its log has caught up: for counting a client's log-in attempts.
    virtual int refusedSignIns() = 0;
    virtual int acceptedSignIns(const std::string& memberId) = 0;
    // The last `lines` lines of the server's log, to print beside a failed case: how a lost
    // connection or a refused request looked from the server's side.
    virtual std::string recentLog(std::size_t lines) const = 0;
};

// How the messaging client reaches a server fixture on 127.0.0.1 whose certificate the issuer signed.
cloud::MessagingServer loopbackMessagingServer(const std::string& domain, const std::string& conferenceDomain, int port,
                                               const CertificateAuthority& issuer);

// Throw unless a name is plain (letters, digits, '-', '_'; 1 to 64 of them), or
// a domain is letters, digits, '-' and '.': what goes into control commands as it is.
void requirePlainName(const std::string& name);
void requireDomainName(const std::string& domain);

}  // namespace testsupport
