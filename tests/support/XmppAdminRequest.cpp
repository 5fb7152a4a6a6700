/*
 * Runs one XMPP exchange from start to end as a blocking call on the libstrophe event loop. The
 * stanzas are parsed first, so bad XML is refused before any connection is made; then the loop
 * turns until the stream ends or the deadline passes. The callbacks run inside that loop, on the
 * calling thread, and report through one Exchange on the stack, which therefore needs no lock. The
 * stanzas, connection and context are released before an error is thrown.
 */
#include "support/XmppAdminRequest.h"

#include <strophe.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/IoWait.h"

namespace testsupport {

namespace {

// State shared by the callbacks and the waiting loop. An answer and the end of the stream are kept
// apart because the disconnect completes only after the answer has been handled.
struct Exchange {
    std::vector<xmpp_stanza_t*> preparation;
    xmpp_stanza_t* request = nullptr;
    std::string id;
    bool answered = false;
    bool ended = false;
    std::string outcome;
};

int onAnswer(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata) {
    auto* exchange = static_cast<Exchange*>(userdata);
    const char* type = xmpp_stanza_get_type(stanza);
    exchange->answered = true;
    // An IQ refused with a forbidden condition gives "error: forbidden"; an answer without a type
    // leaves the outcome empty, which later counts as refused.
    exchange->outcome = type ? type : "";
    if (exchange->outcome == "error") {
        auto* error = xmpp_stanza_get_child_by_name(stanza, "error");
        auto* condition = error ? xmpp_stanza_get_children(error) : nullptr;
        if (condition && xmpp_stanza_get_name(condition))
            exchange->outcome += std::string(": ") + xmpp_stanza_get_name(condition);
    }
    xmpp_disconnect(conn);
    // Zero removes the handler, since one answer is all it waits for.
    return 0;
}

void onConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* userdata) {
    auto* exchange = static_cast<Exchange*>(userdata);
    if (event == XMPP_CONN_CONNECT) {
        // The handler is in place before anything is sent, so the answer cannot arrive unheard.
        xmpp_id_handler_add(conn, onAnswer, exchange->id.c_str(), exchange);
        // The server handles one session's stanzas in order: the preparation is done before the request.
        for (auto* stanza : exchange->preparation) xmpp_send(conn, stanza);
        xmpp_send(conn, exchange->request);
        return;
    }
    exchange->ended = true;
}

}  // namespace

void xmppAdminRequest(const cloud::MessagingServer& server, const std::string& account, const std::string& password,
                      const std::vector<std::string>& preparation, const std::string& iqXml) {
    xmpp_initialize();
    xmpp_ctx_t* ctx = xmpp_ctx_new(nullptr, nullptr);
    xmpp_conn_t* conn = xmpp_conn_new(ctx);
    Exchange exchange;
    auto releaseStanzas = [&] {
        for (auto* stanza : exchange.preparation) xmpp_stanza_release(stanza);
        if (exchange.request) xmpp_stanza_release(exchange.request);
    };
    bool parsed = true;
    for (const auto& xml : preparation) {
        auto* stanza = xmpp_stanza_new_from_string(ctx, xml.c_str());
        parsed = parsed && stanza;
        if (stanza) exchange.preparation.push_back(stanza);
    }
    exchange.request = xmpp_stanza_new_from_string(ctx, iqXml.c_str());
    // The id is required because the answer is matched to the request by it.
    if (!parsed || !exchange.request || !xmpp_stanza_get_id(exchange.request)) {
        releaseStanzas();
        xmpp_conn_release(conn);
        xmpp_ctx_free(ctx);
        throw std::invalid_argument("admin request: not an IQ stanza with an id");
    }
    exchange.id = xmpp_stanza_get_id(exchange.request);
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    xmpp_conn_set_jid(conn, (account + "@" + server.domain + "/fixture").c_str());
    xmpp_conn_set_pass(conn, password.c_str());
    if (!server.caFile.empty()) xmpp_conn_set_cafile(conn, server.caFile.c_str());
    const char* address = server.address.empty() ? nullptr : server.address.c_str();
    const auto port = static_cast<unsigned short>(server.port);
    bool started = xmpp_connect_client(conn, address, port, onConnection, &exchange) == XMPP_EOK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ioTimeoutSeconds);
    while (started && !exchange.ended) {
        if (std::chrono::steady_clock::now() > deadline) {
            // An answer already received is kept, even if the stream has not finished closing.
            if (!exchange.answered) exchange.outcome = "no answer in time";
            break;
        }
        xmpp_run_once(ctx, 10);
    }
    releaseStanzas();
    xmpp_conn_release(conn);
    xmpp_ctx_free(ctx);
    if (!started) throw std::runtime_error("admin request: cannot connect");
    if (exchange.outcome != "result") {
        throw std::runtime_error("admin request refused: " + (exchange.answered ? exchange.outcome : "not signed in"));
    }
}

}  // namespace testsupport
