/*
 * Helpers for reading, building and freeing libstrophe stanzas, and for checking and folding
 * names. Stanzas are reference counted: element() hands the caller one reference, and addChild()
 * passes it on to the parent, so a tree is built from its parts and then released through its
 * root.
 */
#include "cloud/MessagingXml.h"

#include <strophe.h>

#include <cstring>

namespace cloud::xml {

OwnedText::~OwnedText() {
    if (text_) xmpp_free(ctx_, text_);
}

std::string attribute(xmpp_stanza_t* stanza, const char* name) {
    const char* value = stanza ? xmpp_stanza_get_attribute(stanza, name) : nullptr;
    return value ? value : "";
}

std::string jidPart(xmpp_ctx_t* ctx, const std::string& jid, char* (*part)(xmpp_ctx_t*, const char*)) {
    if (jid.empty()) return {};
    // The part function returns a newly allocated text, or null when the JID lacks that part;
    // OwnedText frees the one and reads the other as empty.
    return OwnedText(ctx, part(ctx, jid.c_str())).str();
}

std::string errorCondition(xmpp_stanza_t* stanza) {
    auto* error = xmpp_stanza_get_child_by_name(stanza, "error");
    if (!error) return "error";
    for (auto* child = xmpp_stanza_get_children(error); child; child = xmpp_stanza_get_next(child)) {
        const char* ns = xmpp_stanza_is_tag(child) ? xmpp_stanza_get_ns(child) : nullptr;
        // Skips the optional human-readable <text> and any application-specific element, which has
        // a namespace of its own.
        if (ns && std::strcmp(ns, stanzasNs) == 0 && std::strcmp(xmpp_stanza_get_name(child), "text") != 0) {
            return xmpp_stanza_get_name(child);
        }
    }
    return "error";
}

xmpp_stanza_t* element(xmpp_ctx_t* ctx, const char* name, const char* ns) {
    auto* stanza = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(stanza, name);
    if (ns) xmpp_stanza_set_ns(stanza, ns);
    return stanza;
}

void addChild(xmpp_stanza_t* parent, xmpp_stanza_t* child) {
    xmpp_stanza_add_child(parent, child);
    // The parent took its own reference in the line above, so this leaves it as the holder.
    xmpp_stanza_release(child);
}

void addText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const std::string& text) {
    auto* node = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text_with_size(node, text.data(), text.size());
    addChild(parent, node);
}

bool isValidName(const std::string& name) {
    if (name.empty() || name.size() > 256) return false;
    for (unsigned char c : name) {
        // A zero byte is caught by the first test; strchr would otherwise match it against the end
        // of its list. Bytes from 0x80 up pass, so UTF-8 names are accepted.
        if (c <= 0x20 || c == 0x7F || std::strchr("\"&'/:<>@", c)) return false;
    }
    return true;
}

std::string foldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

}  // namespace cloud::xml
