/*
 * Turns one admin command into one HTTP POST and its answer into JSON. Each call makes its own
 * client, so no connection is kept between calls, and a refusal by the node is thrown as a
 * different type from a missing or unreadable answer.
 */
#include "support/EjabberdApi.h"

#include <httplib.h>

#include "support/IoWait.h"

namespace testsupport {

EjabberdApiError::EjabberdApiError(int status, const std::string& message)
    : std::runtime_error(message), status_(status) {}

EjabberdApi::EjabberdApi(int port, std::string account, std::string password)
    : port_(port), account_(std::move(account)), password_(std::move(password)) {}

nlohmann::json EjabberdApi::call(const std::string& command, const nlohmann::json& arguments) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_basic_auth(account_, password_);
    const auto timeout = static_cast<time_t>(ioTimeoutSeconds);
    // The limits apply to connecting, reading and writing separately, so a call can last longer
    // than one time-out.
    client.set_connection_timeout(timeout);
    client.set_read_timeout(timeout);
    client.set_write_timeout(timeout);
    const auto answer = client.Post("/api/" + command, arguments.dump(), "application/json");
    if (!answer) {
        throw std::runtime_error("ejabberd API: no answer to " + command + " (" + httplib::to_string(answer.error()) +
                                 ")");
    }
    // With exceptions off, a body that is not JSON gives a discarded value, so an error status is
    // still reported with its raw text.
    auto result = nlohmann::json::parse(answer->body, nullptr, false);
    if (answer->status != 200) {
        // Refusals come as {"status": "error", "message": ...} or as a bare text.
        std::string message = answer->body;
        if (result.is_object() && result.contains("message") && result["message"].is_string()) {
            message = result["message"].get<std::string>();
        }
        if (result.is_string()) message = result.get<std::string>();
        throw EjabberdApiError(answer->status, "ejabberd API: " + command + " failed (" +
                                                   std::to_string(answer->status) + "): " + message);
    }
    // An unreadable body under status 200 is not a refusal, so handlers for EjabberdApiError do
    // not catch it.
    if (result.is_discarded()) throw std::runtime_error("ejabberd API: " + command + " answered " + answer->body);
    return result;
}

}  // namespace testsupport
