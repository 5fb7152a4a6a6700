#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

// A font: a family resolved through fontconfig, a weight and a size in points.
// The app's font names ("STHeitiSC-Medium", "PingFangSC-Regular", "Helvetica", the
// system font...) map to Noto Sans CJK SC; families registered from a font file
// (the bundle's "icomoon" icon font) map to that file.
class Font {
public:
    // nullopt when the name maps to no known or registered family. A font file in the main
    // bundle named after it ("icomoon.ttf" or ".otf") is registered on first use.
    static std::optional<Font> named(std::string name, double size);
    static Font system(double size);
    static Font boldSystem(double size);

    // Makes the fonts in `path` available under `familyName` (and under their own family
    // name). False when the file is missing or holds no font.
    static bool registerFontFile(const std::string& familyName, const std::string& path);

    // The name the font was asked for ("STHeitiSC-Medium"; ".SystemFont" for the system font).
    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }
    // The fontconfig family it resolves to and its weight (400 regular, 500 medium, 700 bold).
    const std::string& family() const { return family_; }
    int weight() const { return weight_; }
    Font withSize(double size) const;

    // Metrics in points.
    double ascender() const;
    double descender() const;  // positive, below the baseline
    double lineHeight() const;

    // True when every code point of `text` has a glyph in this font itself (no fallback).
    // A surrogate pair is one code point; a lone surrogate is never covered.
    bool coversAll(std::u16string_view text) const;

    // A new pango description (caller frees it with pango_font_description_free).
    PangoFontDescription* newPangoDescription() const;

    bool operator==(const Font& o) const {
        return name_ == o.name_ && family_ == o.family_ && weight_ == o.weight_ && size_ == o.size_;
    }

private:
    Font(std::string name, std::string family, int weight, double size)
        : name_(std::move(name)), family_(std::move(family)), weight_(weight), size_(size) {}

    std::string name_;
    std::string family_;
    int weight_ = 400;
    double size_ = 17;
};

}  // namespace ui
