#pragma once

#include <memory>
#include <string>

#include "support/CertificateAuthority.h"
#include "support/EjabberdServer.h"
#include "support/ErlangPortMapper.h"

namespace testsupport {

// Two ejabberd nodes serving one domain as one cluster: different node names
// and ports, one Erlang port mapper and cookie, certificates from one
// authority; the second joins the first's cluster. Accounts and rooms made on
// either node exist on both, and a room lives on one node while its members
// may be signed in on either.
class EjabberdCluster {
public:
    explicit EjabberdCluster(std::string domain = "localhost");

    EjabberdServer& node(int index) { return index == 0 ? *first_ : *second_; }

private:
    CertificateAuthority authority_;
    std::shared_ptr<ErlangPortMapper> mapper_;
    std::unique_ptr<EjabberdServer> first_;
    std::unique_ptr<EjabberdServer> second_;
};

}  // namespace testsupport
