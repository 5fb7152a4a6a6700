/*
 * Resolves a requested font name to a fontconfig family and a weight, registers font files, and
 * measures fonts through Pango. Once resolved, a Font is a plain value; metrics and glyph checks
 * build a Pango description from it each time they are asked. The one piece of shared state is the
 * map of registered families: registration writes it, name lookup reads it, and both hold the
 * mutex while they do.
 */
#include "ui/text/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "foundation/Bundle.h"
#include "ui/text/TextLayout.h"

namespace ui {

namespace {

// Also the name that system() stores, so passing a system font's name() back to named() gives the
// system font again.
constexpr const char* kSystemName = ".SystemFont";
constexpr const char* kCjkFamily = "Noto Sans CJK SC";

struct Mapping {
    const char* name;
    int weight;
};

// The platform font names the app asks for, drawn with the CJK family at the nearest weight.
constexpr Mapping kPlatformNames[] = {
    {"STHeitiSC-Light", 300},
    {"STHeitiSC-Medium", 500},
    {"STHeitiTC-Light", 300},
    {"STHeitiTC-Medium", 500},
    {"PingFangSC-Ultralight", 200},
    {"PingFangSC-Thin", 200},
    {"PingFangSC-Light", 300},
    {"PingFangSC-Regular", 400},
    {"PingFangSC-Medium", 500},
    {"PingFangSC-Semibold", 600},
    {"Helvetica", 400},
    {"Helvetica-Light", 300},
    {"Helvetica-Bold", 700},
    {"HelveticaNeue", 400},
    {"HelveticaNeue-Light", 300},
    {"HelveticaNeue-Medium", 500},
    {"HelveticaNeue-Bold", 700},
    {"SFUIText-Light", 300},
    {"SFUIText-Regular", 400},
    {"SFUIText-Medium", 500},
    {"SFUIText-Semibold", 600},
    {"SFUIText-Bold", 700},
    {"SFUIDisplay-Regular", 400},
    {"SFUIDisplay-Medium", 500},
    {"SFUIDisplay-Semibold", 600},
    {"SFUIDisplay-Bold", 700},
    {"Arial", 400},
    {"ArialMT", 400},
    {"Arial-BoldMT", 700},
};

// Families registered from font files: asked-for name -> the family inside the file.
std::mutex registryMutex;
// Hold registryMutex for as long as the map or an iterator into it is in use.
std::map<std::string, std::string>& registeredFamilies() {
    static std::map<std::string, std::string> families;
    return families;
}

// Sizes are compared first because std::equal reads as many characters from `b` as `a` has. The
// casts are needed because std::tolower is undefined for negative char values.
bool sameFamily(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// True when fontconfig has a font of exactly this family (its best match is not a fallback).
bool familyInstalled(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Listing returns only fonts that match the pattern, whereas a fontconfig match would offer a
    // substitute for an unknown family.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    bool found = set && set->nfont > 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Pango's weights use the same numeric scale (400 normal, 700 bold), so a cast is enough.
PangoWeight pangoWeight(int weight) { return static_cast<PangoWeight>(weight); }

}  // namespace

// Sources are tried in order: system name, table, registered families, installed families, bundle
// files. The first hit wins, so registering a file as "Helvetica" does not change what that name
// gives here. Names in the table match exactly, case included: "STHeitiSC-Medium" keeps its name
// and gets the CJK family at weight 500.
std::optional<Font> Font::named(std::string name, double size) {
    if (name == kSystemName) return system(size);
    for (const auto& m : kPlatformNames) {
        if (name == m.name) return Font(name, kCjkFamily, m.weight, size);
    }
    {
        // The lock ends with this block because registerFontFile below takes the same
        // non-recursive mutex; holding it until then would deadlock.
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = registeredFamilies().find(name);
        if (it != registeredFamilies().end()) return Font(name, it->second, 400, size);
    }
    if (!name.empty() && familyInstalled(name)) return Font(name, name, 400, size);
    // A font file the bundle ships under the name ("icomoon.ttf") is registered on first use.
    for (const char* ext : {"ttf", "otf"}) {
        auto file = foundation::Bundle::main().pathForResource(name, ext);
        // A successful registration has put the name in the map, so the repeated call ends at the
        // registry lookup and does not recurse further.
        if (file && registerFontFile(name, file->string())) return named(std::move(name), size);
    }
    return std::nullopt;
}

Font Font::system(double size) { return Font(kSystemName, kCjkFamily, 400, size); }

Font Font::boldSystem(double size) { return Font(".SystemFont-Bold", kCjkFamily, 700, size); }

// Reuses the resolved family and weight, so no lookup happens and this cannot fail as named() can.
Font Font::withSize(double size) const { return Font(name_, family_, weight_, size); }

bool Font::registerFontFile(const std::string& familyName, const std::string& path) {
    if (familyName.empty()) return false;
    int count = 0;
    // Reads only the first face in the file; its first family name is the one recorded.
    FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    if (!query) return false;
    FcChar8* family = nullptr;
    std::string fileFamily;
    if (FcPatternGetString(query, FC_FAMILY, 0, &family) == FcResultMatch && family)
        fileFamily = reinterpret_cast<const char*>(family);
    FcPatternDestroy(query);
    if (fileFamily.empty()) return false;

    // Make sure pango's font map (which loads fontconfig lazily) exists before the
    // application font is added, then tell it the configuration changed.
    PangoFontMap* map = TextLayout::fontMap();
    // A family fontconfig already lists is not added again, but the requested name is still mapped
    // to it below.
    if (!familyInstalled(fileFamily)) {
        if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
        if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    }
    std::lock_guard<std::mutex> lock(registryMutex);
    registeredFamilies()[familyName] = fileFamily;
    return true;
}

PangoFontDescription* Font::newPangoDescription() const {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family_.c_str());
    pango_font_description_set_weight(d, pangoWeight(weight_));
    // Pango sizes are integers in 1/1024 point, and adding 0.5 rounds instead of truncating: 13.7
    // points is 14028.8 units and becomes 14029.
    pango_font_description_set_size(d, static_cast<gint>(size_ * PANGO_SCALE + 0.5));
    return d;
}

namespace {

struct Metrics {
    double ascent = 0, descent = 0, height = 0;
};

// Loads the metrics afresh on every call and converts them from Pango units to points. All three
// stay 0 if Pango returns no metrics.
Metrics metricsOf(const Font& font) {
    PangoContext* ctx = TextLayout::newContext();
    PangoFontDescription* d = font.newPangoDescription();
    PangoFontMetrics* m = pango_context_get_metrics(ctx, d, nullptr);
    Metrics out;
    if (m) {
        out.ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
        out.descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
        out.height = pango_font_metrics_get_height(m) / double(PANGO_SCALE);
        // Pango reports a height of 0 when the font gives none, so ascent plus descent stands in.
        if (out.height <= 0) out.height = out.ascent + out.descent;
        pango_font_metrics_unref(m);
    }
    pango_font_description_free(d);
    g_object_unref(ctx);
    return out;
}

}  // namespace

double Font::ascender() const { return metricsOf(*this).ascent; }
double Font::descender() const { return metricsOf(*this).descent; }
double Font::lineHeight() const { return metricsOf(*this).height; }

bool Font::coversAll(std::u16string_view text) const {
    PangoContext* ctx = TextLayout::newContext();
    PangoFontDescription* d = newPangoDescription();
    PangoFont* font = pango_context_load_font(ctx, d);
    pango_font_description_free(d);
    bool covered = false;
    if (font) {
        // A family fontconfig does not have comes back as some fallback font: not ours.
        PangoFontDescription* loaded = pango_font_describe(font);
        const char* loadedFamily = pango_font_description_get_family(loaded);
        // Must run before `loaded` is freed, since the family name points into it. Empty text is
        // covered exactly when this comparison holds.
        covered = loadedFamily && sameFamily(loadedFamily, family_);
        pango_font_description_free(loaded);
        for (std::size_t i = 0; covered && i < text.size(); ++i) {
            char32_t cp = text[i];
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Joins the pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra increment then skips the low half, which would otherwise
                // count as a lone surrogate.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                covered = false;
                break;
            }
            covered = pango_font_has_char(font, static_cast<gunichar>(cp));
        }
        g_object_unref(font);
    }
    g_object_unref(ctx);
    return covered;
}

}  // namespace ui
