/*
 * Turns live chat messages into attribute maps on the way out and into plain `Received` records on
 * the way in. Sending runs from the message makers through `visitor` or `hostLeave`, which write
 * the type code as text. Receiving runs through `decode`, which settles the type first and then
 * passes nickname, avatar and text through the file-local helpers, replacing what is unusable with
 * a fallback. The functions keep no state besides constant tables built on first use, so they may
 * be called in any order.
 */
#include "QVSite/Live/LiveMessageAttributes.h"

#include <algorithm>

#include "cloud/MessagingMessage.h"
#include "foundation/Url.h"

namespace QVSite {

namespace {

// The text of an attribute, when the dictionary holds it as well-formed text.
std::optional<std::string> textAttribute(const std::optional<nlohmann::json>& attributes, const char* key) {
    // A JSON null or array counts as having no attributes, just like an absent dictionary.
    if (!attributes || !attributes->is_object()) return std::nullopt;
    auto found = attributes->find(key);
    if (found == attributes->end() || !found->is_string()) return std::nullopt;
    const auto& text = found->get_ref<const std::string&>();
    // `cut` and `codePointAt` trust the lead bytes they meet, so ill-formed text is turned away
    // here and then counts as a missing attribute.
    if (!foundation::isValidUtf8(text)) return std::nullopt;
    return text;
}

// The first `limit` code points of well-formed UTF-8.
std::string cut(const std::string& text, std::size_t limit) {
    // Counts lead bytes only and stops at the one that would exceed the limit, so a character is
    // never split. With limit 1, "用户" (3 bytes each) reaches its second lead byte at i = 3 with
    // count 1 and returns the first 3 bytes.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == limit) return text.substr(0, i);
        ++count;
    }
    return text;
}

// Characters that would let a name reach beyond itself on its line: controls and line or
// paragraph breaks (which split the row), and the bidirectional embeddings, overrides,
// isolates and marks (which move the text around the name, or the name's end).
bool reachesBeyondAName(char32_t c) {
    // The joiner U+200D is not in these ranges, so emoji built from several code points stay
    // whole.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The code point that starts at `i` of well-formed UTF-8, and its length in bytes.
char32_t codePointAt(const std::string& text, std::size_t i, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2,
    // 3 and 4. For the bytes C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives U+00E9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    return c;
}

// Size is checked before parsing, so an over-long value is never parsed. An accepted address is
// returned exactly as it was sent, not rebuilt from the parsed URL.
std::string avatarOf(const std::optional<std::string>& value) {
    if (!value || value->size() > LiveMessageAttributes::maximumAvatarLength) {
        return LiveMessageAttributes::placeholderAvatar;
    }
    auto url = foundation::Url::parse(*value);
    if (!url || !url->isHttp()) return LiveMessageAttributes::placeholderAvatar;
    return *value;
}

// Matches the whole text rather than converting it to a number, so "01", "1 " and "6" all give
// nullopt. The table must agree with the numbers of `LiveMessageCode`, which `code` writes.
std::optional<LiveMessageCode> codeOf(const std::string& text) {
    static const std::map<std::string, LiveMessageCode> codes = {{"1", LiveMessageCode::text},
                                                                 {"2", LiveMessageCode::praise},
                                                                 {"3", LiveMessageCode::audienceCome},
                                                                 {"4", LiveMessageCode::audienceLeave},
                                                                 {"5", LiveMessageCode::hostLeave}};
    auto found = codes.find(text);
    if (found == codes.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// `decode` accepts a like's image only if it is in this list. The order does not matter to that
// lookup, but the list should keep containing `defaultLikeImage`, since `Received` promises one of
// these names.
const std::vector<std::string>& LiveMessageAttributes::likeImageNames() {
    static const std::vector<std::string> names = {"ic_hartS_b", "ic_hartL_o", "ic_hartL_pink",
                                                   "ic_hartL_p", "ic_hartL_y", "ic_hartL_b"};
    return names;
}

// Writes the enumerator's number, so praise becomes "2". Renumbering the enum changes what is sent
// and must be matched in `codeOf`.
std::string LiveMessageAttributes::code(LiveMessageCode code) { return std::to_string(static_cast<int>(code)); }

std::string LiveMessageAttributes::visitorNickname(const LiveUser& visitor) { return visitor.name.value_or(""); }

std::string LiveMessageAttributes::visitorAvatar(const LiveUser& visitor) {
    return visitor.avatarURL ? visitor.avatarURL->absoluteString() : std::string();
}

std::string LiveMessageAttributes::hostNickname(const LiveUser& host) {
    return host.name ? *host.name : fallbackNickname(host.ID);
}

std::string LiveMessageAttributes::fallbackNickname(const std::string& clientId) { return "用户 " + clientId + " "; }

std::string LiveMessageAttributes::nameForDisplay(const std::string& name) {
    std::string shown;
    shown.reserve(name.size());
    // `codePointAt` sets `length` before the append and the step use it, so both move by whole
    // characters. For "A", U+202E, "B" the steps are 1, 3 and 1 bytes, the middle one is skipped,
    // and "AB" remains.
    for (std::size_t i = 0, length = 1; i < name.size(); i += length) {
        if (!reachesBeyondAName(codePointAt(name, i, length))) shown.append(name, i, length);
    }
    return shown;
}

// All three keys are written even when the visitor has no name or avatar; the value is then the
// empty text.
LiveMessageAttributes::Attributes LiveMessageAttributes::visitor(LiveMessageCode type, const LiveUser& visitor) {
    return {{Live_Message_Type_KEY, code(type)},
            {Live_Message_Sender_Nickname, visitorNickname(visitor)},
            {Live_Message_Avatar_KEY, visitorAvatar(visitor)}};
}

// No avatar key is written, so `decode` gives this message the placeholder avatar.
LiveMessageAttributes::Attributes LiveMessageAttributes::hostLeave(const LiveUser& host) {
    return {{Live_Message_Type_KEY, code(LiveMessageCode::hostLeave)},
            {Live_Message_Sender_Nickname, hostNickname(host)}};
}

// Only the empty text is refused; a text of spaces is sent. Nothing is shortened here, since
// `decode` applies the length limit on receipt.
std::shared_ptr<cloud::MessagingMessage> LiveMessageAttributes::chatText(const std::string& text,
                                                                         const LiveUser& visitor) {
    if (text.empty()) return nullptr;
    // The class name is needed because the parameter `visitor` hides the function of the same
    // name.
    return cloud::MessagingMessage::messageWithText(text,
                                                    LiveMessageAttributes::visitor(LiveMessageCode::text, visitor));
}

std::shared_ptr<cloud::MessagingMessage> LiveMessageAttributes::audienceCome(const LiveUser& visitor) {
    return cloud::MessagingMessage::messageWithText(
        "", LiveMessageAttributes::visitor(LiveMessageCode::audienceCome, visitor));
}

std::shared_ptr<cloud::MessagingMessage> LiveMessageAttributes::audienceLeave(const LiveUser& visitor) {
    return cloud::MessagingMessage::messageWithText(
        "", LiveMessageAttributes::visitor(LiveMessageCode::audienceLeave, visitor));
}

std::shared_ptr<cloud::MessagingMessage> LiveMessageAttributes::hostLeaveMessage(const LiveUser& host) {
    return cloud::MessagingMessage::messageWithText("", hostLeave(host));
}

std::optional<LiveMessageAttributes::Received> LiveMessageAttributes::decode(const cloud::MessagingMessage& message) {
    auto typeText = textAttribute(message.attributes, Live_Message_Type_KEY);
    if (!typeText) return std::nullopt;
    auto type = codeOf(*typeText);
    if (!type) return std::nullopt;

    Received received;
    received.code = *type;
    received.senderId = message.clientId;
    auto nickname = textAttribute(message.attributes, Live_Message_Sender_Nickname);
    // Filtering comes before cutting, so removed characters do not use up the 64 code points. The
    // fallback built from the client id takes the same path. A nickname that is present but empty
    // stays empty; the fallback is for a missing or unusable attribute.
    received.nickname =
        cut(nameForDisplay(nickname ? *nickname : fallbackNickname(message.clientId)), maximumNicknameLength);
    received.avatar = avatarOf(textAttribute(message.attributes, Live_Message_Avatar_KEY));
    if (*type == LiveMessageCode::text) {
        // A text that is present but empty counts as text and stays empty; `unsupportedText`
        // stands in only for an absent or ill-formed one.
        bool hasText = message.text && foundation::isValidUtf8(*message.text);
        received.text = hasText ? cut(*message.text, maximumTextLength) : unsupportedText;
    } else if (*type == LiveMessageCode::praise) {
        auto image = textAttribute(message.attributes, Live_Message_ImageName);
        const auto& names = likeImageNames();
        bool known = image && std::find(names.begin(), names.end(), *image) != names.end();
        received.imageName = known ? *image : defaultLikeImage;
    }
    return received;
}

// Each message goes through `decode`, so history gets the same limits and fallbacks as live
// messages. Null entries and messages that do not decode are skipped without ending the loop.
std::vector<LiveMessageAttributes::Received> LiveMessageAttributes::decodeHistory(
    const std::vector<std::shared_ptr<cloud::MessagingMessage>>& messages) {
    std::vector<Received> texts;
    for (const auto& message : messages) {
        if (!message) continue;
        auto received = decode(*message);
        if (received && received->code == LiveMessageCode::text) texts.push_back(std::move(*received));
    }
    return texts;
}

// Never gives `myself` or `notice`, which no received code stands for.
LiveMessageType LiveMessageAttributes::lineType(LiveMessageCode code) {
    switch (code) {
        case LiveMessageCode::text:
            return LiveMessageType::normal;
        case LiveMessageCode::praise:
            return LiveMessageType::praise;
        case LiveMessageCode::audienceCome:
            return LiveMessageType::audienceCome;
        case LiveMessageCode::audienceLeave:
            return LiveMessageType::audienceLeave;
        case LiveMessageCode::hostLeave:
            return LiveMessageType::hostLeave;
    }
    // Reached only by a value outside the enumerators, which a cast could produce.
    return LiveMessageType::normal;
}

}  // namespace QVSite
