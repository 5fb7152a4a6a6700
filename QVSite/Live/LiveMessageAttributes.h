#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Live/LiveMessageType.h"
#include "QVSite/Live/LiveUser.h"

namespace cloud {
class MessagingMessage;
}

namespace QVSite {

// The attribute keys of a live chat message, shared by the host's and the visitors' panels.
inline constexpr char Live_Message_Type_KEY[] = "Live_Message_Type_KEY";
inline constexpr char Live_Message_ImageName[] = "Live_Message_ImageName";
inline constexpr char Live_Message_Sender_Nickname[] = "Live_Message_Sender_Nickname";
inline constexpr char Live_Message_Avatar_KEY[] = "Live_Message_Avatar_KEY";

// The type codes, sent as the texts "1" to "5".
enum class LiveMessageCode {
    text = 1,           // a chat text, from a visitor
    praise = 2,         // a like; received only
    audienceCome = 3,   // a visitor entered
    audienceLeave = 4,  // a visitor left
    hostLeave = 5,      // the host ended the broadcast
};

// Reads and writes the attributes of the room's chat messages. Everything a
// message carries comes from another member, so a received message is reduced
// to plain texts the panels can show as they are: an avatar is an http(s)
// address or the placeholder image's name, a like's image is one of the
// bundle's like images, a nickname cannot reach beyond itself on its line,
// and over-long nicknames and texts are cut. A chat text's content stays as sent.
class LiveMessageAttributes {
public:
    using Attributes = std::map<std::string, std::string>;

    // The placeholder avatar's image name, for a sender without a usable avatar address.
    static constexpr char placeholderAvatar[] = "live_avatar";
    // A like's image when the message names none of the like images.
    static constexpr char defaultLikeImage[] = "ic_hartS_b";
    // A chat text without text.
    static constexpr char unsupportedText[] = "该消息暂不支持显示";
    static constexpr std::size_t maximumNicknameLength = 64;  // code points
    static constexpr std::size_t maximumTextLength = 4096;    // code points
    static constexpr std::size_t maximumAvatarLength = 2048;  // bytes

    // The like images a message may name; any other name shows the default.
    static const std::vector<std::string>& likeImageNames();

    static std::string code(LiveMessageCode code);
    // A visitor's nickname: the name, or the empty text.
    static std::string visitorNickname(const LiveUser& visitor);
    // A visitor's avatar: the address as text, or the empty text.
    static std::string visitorAvatar(const LiveUser& visitor);
    // The host's nickname: the name, or "用户 " followed by the id and one space.
    static std::string hostNickname(const LiveUser& host);
    // The nickname for a sender whose message names none.
    static std::string fallbackNickname(const std::string& clientId);
    // A sender's name (well-formed UTF-8) as the lists may show it: without controls, line
    // breaks and bidirectional formatting characters, so that the name can neither split its
    // row nor move where it appears to end. Everything else stays as sent.
    static std::string nameForDisplay(const std::string& name);

    // Type, nickname and avatar of a visitor's message (chat text, arrival, departure).
    static Attributes visitor(LiveMessageCode code, const LiveUser& visitor);
    // Type and nickname of the host's end message.
    static Attributes hostLeave(const LiveUser& host);

    // Messages ready to send. A chat text is only made of a non-empty text (nullptr otherwise).
    static std::shared_ptr<cloud::MessagingMessage> chatText(const std::string& text, const LiveUser& visitor);
    static std::shared_ptr<cloud::MessagingMessage> audienceCome(const LiveUser& visitor);
    static std::shared_ptr<cloud::MessagingMessage> audienceLeave(const LiveUser& visitor);
    static std::shared_ptr<cloud::MessagingMessage> hostLeaveMessage(const LiveUser& host);

    // A received message as the panels use it.
    struct Received {
        LiveMessageCode code = LiveMessageCode::text;
        std::string senderId;  // the sender's client id as the service vouches for it
        std::string nickname;
        std::string avatar;     // an http(s) address, or placeholderAvatar
        std::string text;       // chat text: the text, or unsupportedText; empty for other codes
        std::string imageName;  // like: one of likeImageNames(); empty for other codes
    };
    // nullopt for a message without attributes, without a text type code, or
    // with a code other than exactly "1" to "5": such messages are dropped.
    static std::optional<Received> decode(const cloud::MessagingMessage& message);
    // Of a conversation's history, only the chat texts, in order.
    static std::vector<Received> decodeHistory(const std::vector<std::shared_ptr<cloud::MessagingMessage>>& messages);

    // The kind of line a received code makes on the visitors' list.
    static LiveMessageType lineType(LiveMessageCode code);
};

}  // namespace QVSite
