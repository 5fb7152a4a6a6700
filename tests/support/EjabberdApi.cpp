#include "support/EjabberdApi.h"

#include <openssl/evp.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "support/IoWait.h"
#include "support/ServerProcess.h"

namespace testsupport {

namespace {

std::string base64(const std::string& text) {
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    const int length =
        EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length));
}

struct Answer {
    int status = 0;
    std::string body;
};

// One HTTP/1.0 exchange: the node closes the connection after its answer.
Answer post(int port, const std::string& path, const std::string& authorization, const std::string& body) {
    const int fd = connectTcp("127.0.0.1", port);
    if (fd < 0) throw std::runtime_error("ejabberd API: cannot connect to port " + std::to_string(port));
    const std::string request =
        "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + authorization +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string reply;
    bool ended = false;
    if (sendAll(fd, request)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ioTimeoutSeconds);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                ended = got == 0;
                break;
            }
            reply.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    const auto headersEnd = reply.find("\r\n\r\n");
    if (!ended || reply.compare(0, 5, "HTTP/") != 0 || headersEnd == std::string::npos) {
        throw std::runtime_error("ejabberd API: no answer to " + path);
    }
    Answer answer;
    answer.status = std::atoi(reply.c_str() + reply.find(' ') + 1);
    answer.body = reply.substr(headersEnd + 4);
    return answer;
}

}  // namespace

EjabberdApiError::EjabberdApiError(int status, const std::string& message)
    : std::runtime_error(message), status_(status) {}

EjabberdApi::EjabberdApi(int port, std::string account, std::string password)
    : port_(port), authorization_(base64(account + ":" + password)) {}

nlohmann::json EjabberdApi::call(const std::string& command, const nlohmann::json& arguments) const {
    const Answer answer = post(port_, "/api/" + command, authorization_, arguments.dump());
    auto result = nlohmann::json::parse(answer.body, nullptr, false);
    if (answer.status != 200) {
        // Refusals come as {"status": "error", "message": ...} or as a bare text.
        std::string message = answer.body;
        if (result.is_object() && result.contains("message") && result["message"].is_string()) {
            message = result["message"].get<std::string>();
        }
        if (result.is_string()) message = result.get<std::string>();
        throw EjabberdApiError(
            answer.status, "ejabberd API: " + command + " failed (" + std::to_string(answer.status) + "): " + message);
    }
    if (result.is_discarded()) throw std::runtime_error("ejabberd API: " + command + " answered " + answer.body);
    return result;
}

}  // namespace testsupport
