/*
 * Writes a parameter map as form text in one pass; RequestClient puts it in a GET query or a
 * request body.
 */
#include "net/Parameters.h"

#include "foundation/Url.h"

namespace net {

std::string formEncode(const Parameters& parameters) {
    std::string text;
    for (const auto& [name, value] : parameters) {
        if (!text.empty()) text += '&';
        text += foundation::percentEncode(name, foundation::CharacterSet::formValueAllowed);
        text += '=';
        // Digits and a minus sign need no escaping: -5 goes out as "-5".
        if (const auto* number = std::get_if<int64_t>(&value)) {
            text += std::to_string(*number);
        } else {
            text += foundation::percentEncode(std::get<std::string>(value), foundation::CharacterSet::formValueAllowed);
        }
    }
    return text;
}

}  // namespace net
