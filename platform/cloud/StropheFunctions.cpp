// The chat library's functions this program calls, each defined here and forwarded to the
// library, which opens on the first of them rather than by the program loader: it and the
// OpenSSL it needs cost a start several milliseconds, and a start has no chat before it
// signs in.
#include <strophe.h>

#include "foundation/OpenSsl.h"
#include "foundation/RuntimeLibrary.h"

namespace {

// Its file name by its major version; never destroyed, as the chat's thread
// may still be in it at exit.
foundation::RuntimeLibrary& strophe() {
    // The lambda runs on the first call, whichever forwarded function makes it, and threads that
    // arrive meanwhile wait for it to finish. If it throws, the static stays unset and the next
    // call starts over. Nothing inside it may call a forwarded xmpp_ function, because entering
    // this initialisation again from the same thread is undefined. The static is a plain pointer,
    // so at exit there is no destructor to run for the object it points to.
    static auto* library = [] {
        // OpenSSL is set up as this program sets it up before the library, which needs it, would.
        foundation::OpenSsl::load();
        // The file name asks for major version 0 by its soname. A change of major version may
        // change the library's binary interface, so this name and the strophe.h the program is
        // compiled with have to move together.
        return new foundation::RuntimeLibrary("libstrophe.so.0", "messaging");
    }();
    // Each forwarding function comes through here just while setting up its own static pointer,
    // not on every call.
    return *library;
}

}  // namespace

// Each definition must match the library's declaration above, which the compiler checks.
#define QV_FORWARD(result, name, parameters, arguments)                                      \
    result(name) parameters {                                                                \
        static const auto real = reinterpret_cast<decltype(&name)>(strophe().symbol(#name)); \
        return real arguments;                                                               \
    }

extern "C" {

// Each line below defines a function under the library's own name. For xmpp_conn_is_secured, the
// first call looks up the symbol "xmpp_conn_is_secured" and keeps the pointer in a static of that
// function; later calls go straight through it. Its type comes from the header by decltype, so the
// cast follows the declaration. Parameters and arguments each need their own parentheses, or their
// commas would split them into more macro arguments. The arguments must repeat the parameters in
// order: two swapped ones of the same type still compile. The void functions use the same macro,
// as C++ lets them return a void expression.
QV_FORWARD(void, xmpp_base64_decode_bin,
           (xmpp_ctx_t * ctx, const char* base64, size_t len, unsigned char** out, size_t* outlen),
           (ctx, base64, len, out, outlen))
QV_FORWARD(char*, xmpp_base64_encode, (xmpp_ctx_t * ctx, const unsigned char* data, size_t len), (ctx, data, len))
QV_FORWARD(xmpp_ctx_t*, xmpp_conn_get_context, (xmpp_conn_t * conn), (conn))
QV_FORWARD(int, xmpp_conn_is_secured, (xmpp_conn_t * conn), (conn))
QV_FORWARD(xmpp_conn_t*, xmpp_conn_new, (xmpp_ctx_t * ctx), (ctx))
QV_FORWARD(int, xmpp_conn_open_stream_default, (xmpp_conn_t * conn), (conn))
QV_FORWARD(int, xmpp_conn_release, (xmpp_conn_t * conn), (conn))
QV_FORWARD(void, xmpp_conn_set_cafile, (xmpp_conn_t* const conn, const char* path), (conn, path))
QV_FORWARD(int, xmpp_conn_set_flags, (xmpp_conn_t * conn, long flags), (conn, flags))
QV_FORWARD(void, xmpp_conn_set_jid, (xmpp_conn_t * conn, const char* jid), (conn, jid))
QV_FORWARD(void, xmpp_conn_set_sockopt_callback, (xmpp_conn_t * conn, xmpp_sockopt_callback callback), (conn, callback))
QV_FORWARD(int, xmpp_conn_tls_start, (xmpp_conn_t * conn), (conn))
QV_FORWARD(int, xmpp_connect_raw,
           (xmpp_conn_t * conn, const char* altdomain, unsigned short altport, xmpp_conn_handler callback,
            void* userdata),
           (conn, altdomain, altport, callback, userdata))
QV_FORWARD(void, xmpp_ctx_free, (xmpp_ctx_t * ctx), (ctx))
QV_FORWARD(xmpp_ctx_t*, xmpp_ctx_new, (const xmpp_mem_t* mem, const xmpp_log_t* log), (mem, log))
QV_FORWARD(void, xmpp_disconnect, (xmpp_conn_t * conn), (conn))
QV_FORWARD(void, xmpp_free, (const xmpp_ctx_t* ctx, void* p), (ctx, p))
QV_FORWARD(void, xmpp_handler_add,
           (xmpp_conn_t * conn, xmpp_handler handler, const char* ns, const char* name, const char* type,
            void* userdata),
           (conn, handler, ns, name, type, userdata))
QV_FORWARD(void, xmpp_initialize, (void), ())
QV_FORWARD(xmpp_stanza_t*, xmpp_iq_new, (xmpp_ctx_t * ctx, const char* type, const char* id), (ctx, type, id))
QV_FORWARD(char*, xmpp_jid_domain, (xmpp_ctx_t * ctx, const char* jid), (ctx, jid))
QV_FORWARD(char*, xmpp_jid_node, (xmpp_ctx_t * ctx, const char* jid), (ctx, jid))
QV_FORWARD(char*, xmpp_jid_resource, (xmpp_ctx_t * ctx, const char* jid), (ctx, jid))
QV_FORWARD(xmpp_stanza_t*, xmpp_message_new, (xmpp_ctx_t * ctx, const char* type, const char* to, const char* id),
           (ctx, type, to, id))
QV_FORWARD(xmpp_stanza_t*, xmpp_presence_new, (xmpp_ctx_t * ctx), (ctx))
QV_FORWARD(void, xmpp_run_once, (xmpp_ctx_t * ctx, unsigned long timeout), (ctx, timeout))
QV_FORWARD(void, xmpp_send, (xmpp_conn_t * conn, xmpp_stanza_t* stanza), (conn, stanza))
QV_FORWARD(int, xmpp_sockopt_cb_keepalive, (xmpp_conn_t * conn, void* sock), (conn, sock))
QV_FORWARD(int, xmpp_stanza_add_child, (xmpp_stanza_t * stanza, xmpp_stanza_t* child), (stanza, child))
QV_FORWARD(const char*, xmpp_stanza_get_attribute, (xmpp_stanza_t * stanza, const char* name), (stanza, name))
QV_FORWARD(xmpp_stanza_t*, xmpp_stanza_get_child_by_name, (xmpp_stanza_t * stanza, const char* name), (stanza, name))
QV_FORWARD(xmpp_stanza_t*, xmpp_stanza_get_child_by_name_and_ns,
           (xmpp_stanza_t * stanza, const char* name, const char* ns), (stanza, name, ns))
QV_FORWARD(xmpp_stanza_t*, xmpp_stanza_get_child_by_ns, (xmpp_stanza_t * stanza, const char* ns), (stanza, ns))
QV_FORWARD(xmpp_stanza_t*, xmpp_stanza_get_children, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(const char*, xmpp_stanza_get_id, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(const char*, xmpp_stanza_get_name, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(xmpp_stanza_t*, xmpp_stanza_get_next, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(const char*, xmpp_stanza_get_ns, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(char*, xmpp_stanza_get_text, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(const char*, xmpp_stanza_get_text_ptr, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(const char*, xmpp_stanza_get_type, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(int, xmpp_stanza_is_tag, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(int, xmpp_stanza_is_text, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(xmpp_stanza_t*, xmpp_stanza_new, (xmpp_ctx_t * ctx), (ctx))
QV_FORWARD(int, xmpp_stanza_release, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(xmpp_stanza_t*, xmpp_stanza_reply, (xmpp_stanza_t * stanza), (stanza))
QV_FORWARD(xmpp_stanza_t*, xmpp_stanza_reply_error,
           (xmpp_stanza_t * stanza, const char* error_type, const char* condition, const char* text),
           (stanza, error_type, condition, text))
QV_FORWARD(int, xmpp_stanza_set_attribute, (xmpp_stanza_t * stanza, const char* key, const char* value),
           (stanza, key, value))
QV_FORWARD(int, xmpp_stanza_set_name, (xmpp_stanza_t * stanza, const char* name), (stanza, name))
QV_FORWARD(int, xmpp_stanza_set_ns, (xmpp_stanza_t * stanza, const char* ns), (stanza, ns))
QV_FORWARD(int, xmpp_stanza_set_text, (xmpp_stanza_t * stanza, const char* text), (stanza, text))
QV_FORWARD(int, xmpp_stanza_set_text_with_size, (xmpp_stanza_t * stanza, const char* text, size_t size),
           (stanza, text, size))
QV_FORWARD(int, xmpp_stanza_set_to, (xmpp_stanza_t * stanza, const char* to), (stanza, to))
QV_FORWARD(int, xmpp_stanza_set_type, (xmpp_stanza_t * stanza, const char* type), (stanza, type))
QV_FORWARD(void, xmpp_timed_handler_add,
           (xmpp_conn_t * conn, xmpp_timed_handler handler, unsigned long period, void* userdata),
           (conn, handler, period, userdata))
QV_FORWARD(void, xmpp_timed_handler_delete, (xmpp_conn_t * conn, xmpp_timed_handler handler), (conn, handler))
QV_FORWARD(char*, xmpp_uuid_gen, (xmpp_ctx_t * ctx), (ctx))

}  // extern "C"
