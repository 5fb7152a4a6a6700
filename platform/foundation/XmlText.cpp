/*
 * Swaps five special characters for their entities and back, with one table serving both
 * directions.
 */
#include "foundation/XmlText.h"

#include <string_view>
#include <utility>

namespace foundation {

namespace {

const std::pair<std::string_view, char> kEntities[] = {
    {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};

}  // namespace

// Looks at each input character once and does not rescan its output, so the & of a freshly written
// "&lt;" is not escaped again.
std::string XmlText::escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        bool replaced = false;
        for (const auto& [entity, plain] : kEntities) {
            if (c == plain) {
                out += entity;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += c;
    }
    return out;
}

std::string XmlText::unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        if (text[at] == '&') {
            for (const auto& [entity, plain] : kEntities) {
                if (text.compare(at, entity.size(), entity) == 0) {
                    out += plain;
                    // Stepping over the whole entity keeps its result out of later matches:
                    // "&amp;lt;" becomes "&lt;", not "<".
                    at += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

}  // namespace foundation
