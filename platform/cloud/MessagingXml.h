#pragma once

#include <string>

typedef struct _xmpp_ctx_t xmpp_ctx_t;
typedef struct _xmpp_stanza_t xmpp_stanza_t;

// Small helpers over libstrophe's stanzas, shared by the connection and its protocol extensions.
namespace cloud::xml {

inline constexpr const char* mucNs = "http://jabber.org/protocol/muc";
inline constexpr const char* mucUserNs = "http://jabber.org/protocol/muc#user";
inline constexpr const char* discoInfoNs = "http://jabber.org/protocol/disco#info";
inline constexpr const char* mamNs = "urn:xmpp:mam:2";
inline constexpr const char* rsmNs = "http://jabber.org/protocol/rsm";
inline constexpr const char* forwardNs = "urn:xmpp:forward:0";
inline constexpr const char* delayNs = "urn:xmpp:delay";
inline constexpr const char* pingNs = "urn:xmpp:ping";
inline constexpr const char* stanzasNs = "urn:ietf:params:xml:ns:xmpp-stanzas";
inline constexpr const char* streamErrorsNs = "urn:ietf:params:xml:ns:xmpp-streams";

// A text owned by libstrophe, freed on scope exit.
class OwnedText {
public:
    OwnedText(xmpp_ctx_t* ctx, char* text) : ctx_(ctx), text_(text) {}
    ~OwnedText();
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    std::string str() const { return text_ ? std::string(text_) : std::string(); }
    bool present() const { return text_ != nullptr; }

private:
    xmpp_ctx_t* ctx_;
    char* text_;
};

// The attribute's value; empty when the stanza or the attribute is missing.
std::string attribute(xmpp_stanza_t* stanza, const char* name);
// One part of a JID (libstrophe's xmpp_jid_node, xmpp_jid_domain or xmpp_jid_resource); empty for an empty JID.
std::string jidPart(xmpp_ctx_t* ctx, const std::string& jid, char* (*part)(xmpp_ctx_t*, const char*));
// The defined condition of an error stanza, or "error" when it names none.
std::string errorCondition(xmpp_stanza_t* stanza);

xmpp_stanza_t* element(xmpp_ctx_t* ctx, const char* name, const char* ns);
// Adds the child and lets go of the caller's reference to it.
void addChild(xmpp_stanza_t* parent, xmpp_stanza_t* child);
void addText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const std::string& text);

// Whether a text may serve as an account or room name (an XMPP local part we accept).
bool isValidName(const std::string& name);
// A valid name as the service compares it: servers fold a local part to lower case. ASCII letters
// fold, byte by byte; the bytes of other characters stay as they are, so UTF-8 stays whole.
std::string foldedName(const std::string& name);

}  // namespace cloud::xml
