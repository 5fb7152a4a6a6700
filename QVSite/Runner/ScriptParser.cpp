/*
 * Reads a UI script into a list of ScriptActions, or stops at the first bad line with its number
 * and a message. Each line is checked for its bytes, cut into tokens by tokenize, and looked up by
 * its first word in the table that shapes returns. The table says which arguments the action
 * takes, and ScriptParser::parse consumes the tokens accordingly; a token left over is an error.
 * No action is played here, and lines do not affect each other.
 */
#include "QVSite/Runner/ScriptParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "foundation/Url.h"
#include "ui/controls/Keyboard.h"

namespace QVSite::Runner {

namespace {

using Kind = ScriptAction::Kind;

// What each action takes: a text first (or not), then an optional or required number.
struct Shape {
    Kind kind;
    bool text;
    // point stands for two coordinates and has its own branch in parse; the optional and required
    // numbers are seconds.
    enum { noNumber, optionalNumber, requiredNumber, point } number;
};

// Built on the first call and the same map ever after, so an iterator from one call can be
// compared with end() of another, and parse can hold references into it.
const std::map<std::string, Shape, std::less<>>& shapes() {
    static const std::map<std::string, Shape, std::less<>> table = {
        {"tap", {Kind::Tap, true, Shape::noNumber}},
        {"tapat", {Kind::TapAt, false, Shape::point}},
        {"swipe", {Kind::Swipe, true, Shape::noNumber}},
        {"type", {Kind::Type, true, Shape::noNumber}},
        {"key", {Kind::Key, true, Shape::noNumber}},
        {"wait", {Kind::Wait, true, Shape::optionalNumber}},
        {"waitpage", {Kind::WaitPage, true, Shape::optionalNumber}},
        {"eval", {Kind::Eval, true, Shape::noNumber}},
        {"snapshot", {Kind::Snapshot, true, Shape::noNumber}},
        {"dump", {Kind::Dump, false, Shape::noNumber}},
        {"pause", {Kind::Pause, false, Shape::requiredNumber}},
        {"background", {Kind::Background, false, Shape::noNumber}},
        {"foreground", {Kind::Foreground, false, Shape::noNumber}},
        {"quit", {Kind::Quit, false, Shape::noNumber}},
    };
    return table;
}

struct Token {
    // Kept because quotes matter after the cut: "5" is a text and 5 a number, and an action's name
    // must stand without quotes. Only a quoted token can have an empty text.
    bool quoted = false;
    std::string text;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Three bytes are enough, since four hexadecimal digits reach no further than 0xFFFF. For example,
// 0x20AC becomes E2 82 AC. The caller has already refused surrogates, which UTF-8 cannot hold.
void appendUtf8(std::string& text, unsigned code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A coordinate in points: a plain decimal from 0 to 10000.
std::optional<double> coordinate(const std::string& text) {
    double value = 0;
    // The fixed format takes no exponent: "1e3" is read up to the e, so next falls short of the
    // end and the text is refused.
    auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || next != text.data() + text.size() || value < 0 || value > 10000) {
        return std::nullopt;
    }
    return value;
}

// Splits a line into words and quoted texts; the error text when it cannot.
std::optional<std::string> tokenize(std::string_view line, std::vector<Token>& tokens) {
    size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        Token token;
        if (line[i] == '"') {
            token.quoted = true;
            ++i;
            // Tells a text that met its closing quote from one that ran to the end of the line; a
            // text cannot go on in the next line.
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    token.text += c;
                    continue;
                }
                // The backslash has been consumed, so without this test the next read could go
                // past the end of the line.
                if (i >= line.size()) return "a text ends in a lone backslash";
                char escaped = line[i++];
                switch (escaped) {
                    case '"':
                        token.text += '"';
                        break;
                    case '\\':
                        token.text += '\\';
                        break;
                    case 'n':
                        token.text += '\n';
                        break;
                    case 't':
                        token.text += '\t';
                        break;
                    case 'u': {
                        unsigned code = 0;
                        auto [end, error] =
                            std::from_chars(line.data() + i, line.data() + std::min(i + 4, line.size()), code, 16);
                        if (error != std::errc() || end != line.data() + i + 4 || (code >= 0xD800 && code <= 0xDFFF)) {
                            return "\\u needs four hexadecimal digits of a character";
                        }
                        i += 4;
                        appendUtf8(token.text, code);
                        break;
                    }
                    default:
                        return std::string("unknown escape \\") + escaped;
                }
            }
            if (!closed) return "a text is not closed with \"";
            // Without this, "a""b" would pass as two texts.
            if (i < line.size() && !isBlank(line[i])) return "a text must be followed by a blank";
        } else {
            // A word has no escapes: a backslash in it is an ordinary character, and a quote is
            // refused, so tap"OK" without a blank is an error.
            while (i < line.size() && !isBlank(line[i])) {
                if (line[i] == '"') return "a quote inside a word";
                token.text += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return std::nullopt;
}

// A quoted number is no number here. Zero and longestWaitSeconds themselves are allowed; the
// isfinite test is what stops "nan", for which both comparisons are false.
std::optional<double> seconds(const Token& token) {
    if (token.quoted || token.text.empty()) return std::nullopt;
    double value = 0;
    const char* begin = token.text.data();
    const char* end = begin + token.text.size();
    auto [next, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (error != std::errc() || next != end || !std::isfinite(value) || value < 0 || value > longestWaitSeconds) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ScriptParser::Result ScriptParser::parse(std::string_view script) {
    std::vector<ScriptAction> actions;
    int number = 0;
    size_t start = 0;
    // start may equal the size: an empty script, or one that ends in a line break, has one last
    // empty line, which is numbered and then skipped.
    while (start <= script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = script.substr(start, end - start);
        // Moved on before the checks, so that the continue for blank lines and comments goes to
        // the next line.
        start = end + 1;
        ++number;
        // Takes the carriage return of a CRLF line end, which the control character test below
        // would refuse; one anywhere else in the line is still refused.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Both byte checks come before comments are skipped, so they hold for comment lines too.
        if (!foundation::isValidUtf8(line)) return Error{number, "the line is not UTF-8 text"};
        for (char c : line) {
            // The cast matters where char is signed: the bytes of non-ASCII letters would be
            // negative there and count as control characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return Error{number, "a control character"};
        }
        size_t first = line.find_first_not_of(" \t");
        // A # opens a comment only as the first character that is not blank; after an action it is
        // an unexpected word.
        if (first == std::string_view::npos || line[first] == '#') {
            if (end == script.size()) break;
            continue;
        }
        std::vector<Token> tokens;
        if (auto problem = tokenize(line, tokens)) return Error{number, *problem};
        // There is a first token, since a line of blanks was skipped above.
        if (tokens.front().quoted) return Error{number, "a line must start with an action"};
        auto shape = shapes().find(tokens.front().text);
        if (shape == shapes().end()) return Error{number, "unknown action \"" + tokens.front().text + "\""};
        const std::string& name = shape->first;
        const Shape& s = shape->second;
        ScriptAction action;
        action.kind = s.kind;
        action.line = number;
        // Index of the first token not yet used; each branch below moves it past what it took.
        size_t next = 1;
        if (s.text) {
            if (next >= tokens.size() || !tokens[next].quoted) return Error{number, name + " needs a quoted text"};
            action.text = tokens[next++].text;
            if (action.text.empty()) return Error{number, name + " needs a text that is not empty"};
        }
        if (s.kind == Kind::Swipe && action.text != "left" && action.text != "right" && action.text != "down") {
            return Error{number, "swipe takes \"left\", \"right\" or \"down\""};
        }
        // Keyboard decides which names exist, while the message lists them by hand.
        if (s.kind == Kind::Key && !ui::Keyboard::keyNamed(action.text)) {
            return Error{number, "key takes \"Return\" or \"BackSpace\""};
        }
        if (s.number == Shape::point) {
            if (tokens.size() < 3) return Error{number, name + " needs two numbers, x and y"};
            for (size_t k = 1; k <= 2; ++k) {
                auto value = tokens[k].quoted ? std::nullopt : coordinate(tokens[k].text);
                if (!value)
                    return Error{number, name + ": \"" + tokens[k].text + "\" is not a coordinate from 0 to 10000"};
                (k == 1 ? action.x : action.y) = *value;
            }
            // A third number, as in tapat 10 20 5, is left for the check for unexpected tokens
            // below.
            next = 3;
        }
        // Set before the number is read, so that a given one replaces it: wait "OK" allows 20
        // seconds, wait "OK" 5 allows 5.
        if (s.kind == Kind::Wait || s.kind == Kind::WaitPage) action.seconds = defaultWaitSeconds;
        if ((s.number == Shape::optionalNumber || s.number == Shape::requiredNumber) && next < tokens.size()) {
            auto value = seconds(tokens[next]);
            if (!value) {
                return Error{number, name + ": \"" + tokens[next].text + "\" is not a number of seconds from 0 to " +
                                         std::to_string(static_cast<int>(longestWaitSeconds))};
            }
            action.seconds = *value;
            ++next;
        } else if (s.number == Shape::requiredNumber) {
            return Error{number, name + " needs a number of seconds"};
        }
        if (next < tokens.size()) return Error{number, name + ": unexpected \"" + tokens[next].text + "\""};
        actions.push_back(std::move(action));
        if (end == script.size()) break;
    }
    // A script of blank lines and comments gives an empty list, which is a valid result and not an
    // error.
    return actions;
}

}  // namespace QVSite::Runner
