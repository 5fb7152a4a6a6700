#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/graphics/Color.h"
#include "ui/text/Font.h"
#include "ui/graphics/Geometry.h"
#include "ui/text/TextAlignment.h"

namespace ui {

class Image;

// A range of UTF-16 units.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double lineSpacing = 0;  // extra points between lines
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    bool operator==(const ParagraphStyle&) const = default;
};

// An inline image, drawn in `bounds` (origin.y moves it up from the baseline, as the platform does).
struct TextAttachment {
    std::shared_ptr<const Image> image = {};
    Rect bounds = {};
    bool operator==(const TextAttachment&) const = default;
};

// The attributes of one run; an unset member falls back to the drawer's default
// (the label's font and colour).
struct TextAttributes {
    std::optional<Font> font = {};
    std::optional<Color> foregroundColor = {};
    std::optional<Color> backgroundColor = {};
    std::optional<ParagraphStyle> paragraphStyle = {};
    std::optional<TextAttachment> attachment = {};

    // The members set in `other` replace this one's.
    void merge(const TextAttributes& other);
    bool operator==(const TextAttributes&) const = default;
};

// Text with attribute runs over UTF-16 ranges. Ranges beyond the end are clamped, so
// bad ranges never fail. An attachment is one U+FFFC unit.
class AttributedString {
public:
    static constexpr char16_t kAttachmentCharacter = u'\uFFFC';

    AttributedString() = default;
    explicit AttributedString(std::string_view utf8, const TextAttributes& attributes = {});
    explicit AttributedString(std::u16string text, const TextAttributes& attributes = {});
    static AttributedString withAttachment(TextAttachment attachment);

    std::string string() const;  // UTF-8
    const std::u16string& utf16() const { return text_; }
    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    // Replaces every attribute over `range`.
    void setAttributes(const TextAttributes& attributes, TextRange range);
    // Sets the members present in `attributes` over `range`, keeping the others.
    void addAttributes(const TextAttributes& attributes, TextRange range);
    void addFont(const Font& font, TextRange range);
    void addForegroundColor(const Color& color, TextRange range);
    void addBackgroundColor(const Color& color, TextRange range);
    void addParagraphStyle(const ParagraphStyle& style, TextRange range);
    // The attributes at UTF-16 `index` and the longest range around it that shares them.
    TextAttributes attributesAt(std::size_t index, TextRange* effectiveRange = nullptr) const;

    void append(const AttributedString& other);
    // Replaces `range` with `text`, which takes the attributes of the first replaced unit
    // (or of the unit before an insertion point).
    void replaceCharacters(TextRange range, std::string_view utf8);
    void replaceCharacters(TextRange range, const AttributedString& text);
    AttributedString substring(TextRange range) const;

    struct Run {
        TextRange range;
        TextAttributes attributes;
    };
    // Runs covering the text in order; neighbours always differ.
    std::vector<Run> runs() const;

    bool operator==(const AttributedString&) const = default;

private:
    struct Span {
        std::size_t length;
        TextAttributes attributes;
        bool operator==(const Span&) const = default;
    };
    TextRange clamp(TextRange range) const;
    void splitAt(std::size_t index);
    void normalize();
    template <class F>
    void forEachSpanIn(TextRange range, F&& f);

    std::u16string text_;
    std::vector<Span> spans_;  // lengths add up to text_.size()
};

}  // namespace ui
