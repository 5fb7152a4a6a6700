// A chat message as another member can send it: the stanza XML read by the
// messaging library's parser, the message decoded off it as the client does, and
// its attributes read as the chat panels read them.
#include <strophe.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "QVSite/Live/LiveMessageAttributes.h"
#include "cloud/MessagingStanza.h"

namespace {

xmpp_ctx_t* context() {
    static xmpp_ctx_t* ctx = [] {
        xmpp_initialize();
        return xmpp_ctx_new(nullptr, nullptr);
    }();
    return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(context(), text.c_str());
    if (!stanza) return 0;
    auto message = cloud::MessagingStanza::decode(stanza, "room", "member");
    xmpp_stanza_release(stanza);
    if (message->text && message->text->size() > cloud::MessagingStanza::maxTextBytes) __builtin_trap();
    if (message->attributes && message->attributes->size() > cloud::MessagingStanza::maxAttributes) __builtin_trap();
    if (auto received = QVSite::LiveMessageAttributes::decode(*message)) {
        // Whatever arrived, an avatar is an http(s) address or the placeholder.
        std::string scheme = received->avatar.substr(0, received->avatar.find(':'));
        for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (received->avatar != QVSite::LiveMessageAttributes::placeholderAvatar && scheme != "http" &&
            scheme != "https")
            __builtin_trap();
    }
    (void)QVSite::LiveMessageAttributes::decodeHistory({message});
    return 0;
}
