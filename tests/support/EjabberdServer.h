#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/CertificateAuthority.h"
#include "support/ChatServer.h"
#include "support/EjabberdApi.h"
#include "support/ErlangPortMapper.h"

namespace testsupport {

struct EjabberdOptions {
    // An older configuration: passwords kept as they are, so that the server
    // offers every mechanism it knows (SCRAM with each hash, PLAIN, DIGEST-MD5).
    bool passwordsInClear = false;
};

// An ejabberd node (Debian's package) on a free loopback port, for the
// messaging tests: a domain ("localhost" unless given) with its multi-user chat
// service on "conference." followed by the domain (rooms persistent, showing
// members' real accounts and archived, made only by the service's admin),
// STARTTLS required with a certificate from a throw-away authority (or the
// given one), passwords stored as SCRAM, no in-band registration, and its
// configuration, database and log in a temporary folder. It runs in the
// foreground as a child process under a node name of its own, with the Erlang
// port mapper of its fixture (its own, or the one its cluster shares). Accounts
// and rooms are made through the node's HTTP admin API on a second loopback
// port, as the service's admin; kicks go through an XMPP session of that account. Started by the constructor (which
// waits until the port accepts), stopped by the destructor. Throws when ejabberd is missing.
class EjabberdServer : public ChatServer {
public:
    using Options = EjabberdOptions;

    explicit EjabberdServer(std::string domain = "localhost", const CertificateAuthority* issuer = nullptr,
                            Options options = {});
    // A node that will join others in a cluster: it shares their port mapper and cookie.
    EjabberdServer(std::shared_ptr<ErlangPortMapper> mapper, std::string domain, const CertificateAuthority* issuer,
                   Options options = {});
    ~EjabberdServer() override;
    EjabberdServer(const EjabberdServer&) = delete;
    EjabberdServer& operator=(const EjabberdServer&) = delete;

    int port() const { return port_; }
    const std::string& nodeName() const { return node_; }
    std::string name() const override { return "ejabberd"; }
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
    // Accepted sign-ins of the member with that SASL mechanism.
    int acceptedSignIns(const std::string& memberId, const std::string& mechanism);

    // Makes this node a member of the cluster that `other` belongs to; this
    // node's own accounts and rooms give way to the cluster's.
    void joinCluster(const EjabberdServer& other);

    // Kills the node with SIGKILL, as a crash or a lost machine would: it tells no one.
    void crash();
    // Stops the node as an operator does: its rooms tell their occupants that it shuts down.
    void shutDown();
    // Starts a stopped node again on the same port and node name with its stored data (in a
    // cluster, it comes back into it).
    void restart();
    bool running() const { return pid_ > 0; }

private:
    void start();
    void launch();
    // Spawns the node and waits until it serves; throws NotStarted when it never does.
    void spawnAndWait();
    void waitUntilServing();
    // The end of what the node wrote at start-up and of its error log, for a failure's message.
    std::string startupLog() const;
    bool startedAllServices();
    void stop();
    // The node's HTTP admin API, as the service's admin.
    EjabberdApi api() const;
    // Runs ejabberdctl against this node; answers its output and throws when it fails.
    std::string control(const std::vector<std::string>& arguments);

    std::shared_ptr<ErlangPortMapper> mapper_;
    Options options_;
    CertificateAuthority authority_;
    const CertificateAuthority* issuer_;
    std::string domain_;
    std::string conferenceDomain_;
    std::string folder_;
    std::string node_;
    std::string adminPassword_;
    int port_ = 0;
    int apiPort_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testsupport
