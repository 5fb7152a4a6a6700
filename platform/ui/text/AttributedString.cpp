/*
 * Keeps the text as UTF-16 beside a list of attribute spans that store only lengths, so a span's
 * position is the sum of the lengths before it. Edits to a range's attributes share one path:
 * clamp the range, cut spans at both its ends, change the spans inside, then merge equal
 * neighbours. Replacing text is built from substring and append instead. The readers rely on two
 * rules: the lengths add up to the text size, and neighbouring spans differ.
 */
#include "ui/text/AttributedString.h"

#include <algorithm>

#include "ui/text/TextUtf16.h"

namespace ui {

// An unset member of `other` leaves this one's value alone, so a merge cannot clear an attribute.
// A paragraph style is replaced whole, not field by field.
void TextAttributes::merge(const TextAttributes& other) {
    if (other.font) font = other.font;
    if (other.foregroundColor) foregroundColor = other.foregroundColor;
    if (other.backgroundColor) backgroundColor = other.backgroundColor;
    if (other.paragraphStyle) paragraphStyle = other.paragraphStyle;
    if (other.attachment) attachment = other.attachment;
}

AttributedString::AttributedString(std::string_view utf8, const TextAttributes& attributes)
    : AttributedString(toUtf16(utf8), attributes) {}

AttributedString::AttributedString(std::u16string text, const TextAttributes& attributes) : text_(std::move(text)) {
    // Empty text gets no span, so the attributes passed with it are dropped.
    if (!text_.empty()) spans_.push_back({text_.size(), attributes});
}

AttributedString AttributedString::withAttachment(TextAttachment attachment) {
    TextAttributes a;
    a.attachment = std::move(attachment);
    return AttributedString(std::u16string(1, kAttachmentCharacter), a);
}

std::string AttributedString::string() const { return toUtf8(text_); }

TextRange AttributedString::clamp(TextRange range) const {
    std::size_t start = std::min(range.location, text_.size());
    // Measured against what is left after `start`, so location plus length cannot overflow: in 5
    // units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    std::size_t length = std::min(range.length, text_.size() - start);
    return {start, length};
}

// Makes a span boundary at `index` (0 < index < length).
void AttributedString::splitAt(std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        std::size_t end = pos + spans_[i].length;
        // Already a boundary, so there is nothing to cut; ranges that touch the start or end of
        // the text stop here.
        if (index == pos || index == end) return;
        if (index > pos && index < end) {
            Span tail{end - index, spans_[i].attributes};
            spans_[i].length = index - pos;
            spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return;
        }
        pos = end;
    }
}

void AttributedString::normalize() {
    std::vector<Span> merged;
    for (auto& s : spans_) {
        if (s.length == 0) continue;
        // Compares with the last kept span, so a row of equal spans of 2, 3 and 1 units folds into
        // one of 6.
        if (!merged.empty() && merged.back().attributes == s.attributes) {
            merged.back().length += s.length;
        } else {
            merged.push_back(std::move(s));
        }
    }
    spans_ = std::move(merged);
}

template <class F>
void AttributedString::forEachSpanIn(TextRange range, F&& f) {
    range = clamp(range);
    if (range.length == 0) return;
    splitAt(range.location);
    splitAt(range.end());
    std::size_t pos = 0;
    for (auto& s : spans_) {
        // After the two cuts a span lies either wholly inside the range or wholly outside it, so
        // `f` cannot touch units beyond the range.
        if (pos >= range.location && pos + s.length <= range.end()) f(s.attributes);
        pos += s.length;
    }
    normalize();
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
    forEachSpanIn(range, [&](TextAttributes& a) { a = attributes; });
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    forEachSpanIn(range, [&](TextAttributes& a) { a.merge(attributes); });
}

void AttributedString::addFont(const Font& font, TextRange range) {
    forEachSpanIn(range, [&](TextAttributes& a) { a.font = font; });
}

void AttributedString::addForegroundColor(const Color& color, TextRange range) {
    forEachSpanIn(range, [&](TextAttributes& a) { a.foregroundColor = color; });
}

void AttributedString::addBackgroundColor(const Color& color, TextRange range) {
    forEachSpanIn(range, [&](TextAttributes& a) { a.backgroundColor = color; });
}

void AttributedString::addParagraphStyle(const ParagraphStyle& style, TextRange range) {
    forEachSpanIn(range, [&](TextAttributes& a) { a.paragraphStyle = style; });
}

TextAttributes AttributedString::attributesAt(std::size_t index, TextRange* effectiveRange) const {
    std::size_t pos = 0;
    for (const auto& s : spans_) {
        if (index < pos + s.length) {
            if (effectiveRange) *effectiveRange = {pos, s.length};
            return s.attributes;
        }
        pos += s.length;
    }
    // An index at or past the end yields unset attributes and an empty range at the end of the
    // text.
    if (effectiveRange) *effectiveRange = {text_.size(), 0};
    return {};
}

void AttributedString::append(const AttributedString& other) {
    text_ += other.text_;
    spans_.insert(spans_.end(), other.spans_.begin(), other.spans_.end());
    normalize();
}

void AttributedString::replaceCharacters(TextRange range, std::string_view utf8) {
    range = clamp(range);
    TextAttributes inherited;
    if (range.length > 0) {
        inherited = attributesAt(range.location);
    } else if (range.location > 0) {
        inherited = attributesAt(range.location - 1);
    } else if (!spans_.empty()) {
        // An insertion at the very start has no unit before it, so it takes the first span's
        // attributes.
        inherited = spans_.front().attributes;
    }
    replaceCharacters(range, AttributedString(utf8, inherited));
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& text) {
    range = clamp(range);
    // Head and tail are copies and this string is assigned last, so `text` may be this same
    // string.
    AttributedString head = substring({0, range.location});
    AttributedString tail = substring({range.end(), text_.size() - range.end()});
    head.append(text);
    head.append(tail);
    *this = std::move(head);
}

AttributedString AttributedString::substring(TextRange range) const {
    range = clamp(range);
    AttributedString out;
    out.text_ = text_.substr(range.location, range.length);
    std::size_t pos = 0;
    for (const auto& s : spans_) {
        std::size_t start = std::max(pos, range.location);
        std::size_t end = std::min(pos + s.length, range.end());
        // Keeps the overlap only: with spans of 4 and 4, the range {2, 4} gives 2 and 2.
        // Neighbours still differ, so no merge is needed.
        if (start < end) out.spans_.push_back({end - start, s.attributes});
        pos += s.length;
    }
    return out;
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    std::size_t pos = 0;
    for (const auto& s : spans_) {
        out.push_back({{pos, s.length}, s.attributes});
        pos += s.length;
    }
    return out;
}

}  // namespace ui
