/*
 * Starts both nodes on one mapper and authority before joining, since the join command needs
 * running nodes.
 */
#include "support/EjabberdCluster.h"

namespace testsupport {

EjabberdCluster::EjabberdCluster(std::string domain) : mapper_(std::make_shared<ErlangPortMapper>()) {
    first_ = std::make_unique<EjabberdServer>(mapper_, domain, &authority_);
    second_ = std::make_unique<EjabberdServer>(mapper_, domain, &authority_);
    second_->joinCluster(*first_);
}

}  // namespace testsupport
