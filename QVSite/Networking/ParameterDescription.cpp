/*
 * Turns a parameter map into one line of text for the console.
 */
#include "QVSite/Networking/ParameterDescription.h"

namespace QVSite {

std::string describeParameters(const net::Parameters& parameters) {
    std::string text = "[";
    for (const auto& [name, value] : parameters) {
        // Text longer than the opening bracket means an entry came before, so a comma is due; an
        // empty map gives [].
        if (text.size() > 1) text += ", ";
        text += "\"" + name + "\": ";
        if (const auto* number = std::get_if<int64_t>(&value)) {
            text += std::to_string(*number);
        } else {
            text += "\"" + std::get<std::string>(value) + "\"";
        }
    }
    return text + "]";
}

}  // namespace QVSite
