#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/CertificateAuthority.h"
#include "support/ChatServer.h"

namespace testsupport {

// A Prosody XMPP server on a free loopback port, for the messaging client's
// tests and the demo platform: a domain ("localhost" unless given) with its
// multi-user chat service on "conference." followed by the domain (message
// archive on, rooms persistent and showing members' real accounts, rooms made
// only by the service's admin), TLS required with a certificate from a
// throw-away authority (or from the given one, which the app already trusts),
// accounts and data in a temporary folder. Runs in the foreground as a child process, started by
// the constructor (which waits until the port accepts) and killed by the
// destructor. Control goes through prosodyctl and the admin console, so names
// given to it must be plain (letters, digits, '-', '_').
class ProsodyServer : public ChatServer {
public:
    explicit ProsodyServer(std::string domain = "localhost", const CertificateAuthority* issuer = nullptr);
    ~ProsodyServer() override;
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string name() const override { return "Prosody"; }
    cloud::MessagingServer messagingServer() const override;

    void createAccount(const std::string& memberId, const std::string& password) override;
    void changePassword(const std::string& memberId, const std::string& password) override;
    void createRoom(const std::string& roomId) override;
    void kick(const std::string& roomId, const std::string& memberId) override;
    bool seats(const std::string& roomId, const std::string& memberId) override;
    void destroyRoom(const std::string& roomId) override;
    void dropConnections(const std::string& memberId) override;
    void injectIntoRoom(const std::string& roomId, const std::string& nick, const std::string& messageXml) override;
    int refusedSignIns() override;
    int acceptedSignIns(const std::string& memberId) override;
    std::string recentLog(std::size_t lines) const override;
    // Sessions of the member that have ended (signed out, taken over or dropped), as the log counts them.
    int endedSessions(const std::string& memberId);
    // The messages the room has passed on to its occupants whose typed attribute `attribute`
    // was `value` (both plain names), as far as the log has caught up.
    int roomMessages(const std::string& roomId, const std::string& attribute, const std::string& value);

    // Kills the server with SIGKILL, as a crash would: what it kept only in memory
    // (rooms made since it started, for one) is gone.
    void crash();
    // Starts the server again on the same port with the same accounts and stored data.
    void restart();

private:
    void start();
    void launch();
    void stop();
    // Runs prosodyctl with this server's configuration; answers its output and throws when it fails.
    std::string control(const std::vector<std::string>& arguments);
    void shell(const std::string& command);

    CertificateAuthority authority_;
    const CertificateAuthority* issuer_;
    std::string domain_;
    std::string conferenceDomain_;
    std::string folder_;
    std::string configFile_;
    int port_ = 0;
    pid_t pid_ = -1;
    int injections_ = 0;
};

}  // namespace testsupport
