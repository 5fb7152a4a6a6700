/*
 * Declares the call that has the server check a phone number for a site.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

class ValidatePhoneRequest : public Networking::Request {
public:
    ValidatePhoneRequest(std::string siteId, std::string phone, Completion completion, Failure failure);

    // Returns the request already owned by a shared_ptr; send() on an unowned one would throw from
    // shared_from_this().
    static std::shared_ptr<ValidatePhoneRequest> create(std::string siteId, std::string phone, Completion completion,
                                                        Failure failure) {
        return std::make_shared<ValidatePhoneRequest>(std::move(siteId), std::move(phone), std::move(completion),
                                                      std::move(failure));
    }

    static const std::string& address();
};

}  // namespace QVSite
