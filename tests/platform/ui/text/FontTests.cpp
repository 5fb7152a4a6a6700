/*
 * Checks how font names are resolved, what size the metrics have and which characters a font
 * covers. A name can lead to a font in three ways here: as a known app font name, as a name given
 * to registerFontFile, or as the name of a font file in the main bundle. Any other name must give
 * an empty result. Registrations and the main bundle path outlive a single call, so the tests use
 * names of their own and put the path back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/Bundle.h"
#include "ui/text/Font.h"

namespace {

const char* const kIconFontFile = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";

TEST(FontTest, AppFontNamesMapToTheCjkFamily) {
    struct Case {
        const char* name;
        int weight;
    } cases[] = {{"STHeitiSC-Medium", 500},  {"STHeitiSC-Light", 300},   {"PingFangSC-Regular", 400},
                 {"PingFangSC-Medium", 500}, {"SFUIText-Semibold", 600}, {"Helvetica", 400},
                 {".SystemFont", 400}};
    for (const auto& c : cases) {
        auto font = ui::Font::named(c.name, 16);
        ASSERT_TRUE(font) << c.name;
        // The font keeps the name it was asked for, even though the family behind it is the same
        // in every case. The weight is what tells these names apart.
        EXPECT_EQ(font->name(), c.name);
        EXPECT_EQ(font->family(), "Noto Sans CJK SC");
        EXPECT_EQ(font->weight(), c.weight) << c.name;
        EXPECT_EQ(font->pointSize(), 16);
        EXPECT_EQ(font->withSize(12).pointSize(), 12);
        EXPECT_EQ(font->withSize(12).name(), c.name);
    }
    EXPECT_EQ(ui::Font::boldSystem(14).weight(), 700);
}

TEST(FontTest, UnknownNamesMapToNothing) {
    for (const char* name : {"NoSuchFont-Regular", "qv-never-registered", ""})
        EXPECT_FALSE(ui::Font::named(name, 12)) << name;
}

TEST(FontTest, LineHeightAtSeventeenPointsIsInPoints) {
    ui::Font font = ui::Font::system(17);
    EXPECT_GE(font.lineHeight(), 17);
    EXPECT_LE(font.lineHeight(), 25);
    // The descender is added, so it is expected as a positive depth below the baseline.
    EXPECT_NEAR(font.ascender() + font.descender(), font.lineHeight(), 1.5);
    EXPECT_NEAR(ui::Font::system(34).lineHeight(), 2 * font.lineHeight(), 0.5);
}

TEST(FontTest, RegisteredIconFontCoversItsOwnCodePointsOnly) {
    // The steps below need the file, so a machine without it stops here with a hint on how to get
    // it.
    ASSERT_TRUE(std::filesystem::exists(kIconFontFile)) << "scripts/bootstrap installs fonts-font-awesome";
    ASSERT_TRUE(ui::Font::registerFontFile("qv-test-icons", kIconFontFile));
    auto icons = ui::Font::named("qv-test-icons", 12);
    ASSERT_TRUE(icons);
    struct Case {
        std::u16string text;
        bool covered;
    } cases[] = {{u"\uF015", true}, {u"\uF015\uF004", true}, {u"A", false}, {u"\uF015A", false}, {u"中", false}};
    for (const auto& c : cases) EXPECT_EQ(icons->coversAll(c.text), c.covered);
}

TEST(FontTest, AFontFileInTheBundleIsFoundByItsName) {
    auto dir = std::filesystem::temp_directory_path() / "qv-font-bundle-test";
    std::filesystem::create_directories(dir);
    // Overwriting lets the test run again after a run that stopped before its clean-up.
    std::filesystem::copy_file(kIconFontFile, dir / "qv-bundled-icons.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    auto saved = foundation::Bundle::main().path();
    foundation::Bundle::setMainPath(dir);
    auto icons = ui::Font::named("qv-bundled-icons", 20);
    auto missing = ui::Font::named("qv-not-in-bundle", 20);
    // The path is restored and the directory removed before the first ASSERT, because a failed
    // ASSERT returns at once and would leave both behind for later tests. The font must therefore
    // go on working after its file is gone.
    foundation::Bundle::setMainPath(saved);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(icons);
    EXPECT_TRUE(icons->coversAll(u"\uF015"));
    EXPECT_FALSE(icons->coversAll(u"A"));
    EXPECT_FALSE(missing);
}

TEST(FontTest, CjkCoverageCountsASurrogatePairAsOneCodePoint) {
    ui::Font font = ui::Font::system(12);
    // U+2000B is the pair D840 DC0B, so the lone D840 below is the first half of a character the
    // font does have. It must still count as uncovered.
    struct Case {
        std::u16string text;
        bool covered;
    } cases[] = {
        {u"中文abc", true},     {u"\U0002000B", true},  // a CJK extension B character the font has: a surrogate pair
        {u"\U0001F600", false},                         // an emoji it lacks
        {u"\xD840", false},                             // a lone surrogate
        {u"\uF015", false},                             // a private-use icon
    };
    for (const auto& c : cases) EXPECT_EQ(font.coversAll(c.text), c.covered) << int(c.text[0]);
}

TEST(FontTest, RegisteringSomethingThatIsNotAFontFails) {
    auto dir = std::filesystem::temp_directory_path() / "qv-font-test";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the file is registered.
    std::ofstream(dir / "bogus.ttf") << "not a font";
    EXPECT_FALSE(ui::Font::registerFontFile("qv-bogus", (dir / "bogus.ttf").string()));
    EXPECT_FALSE(ui::Font::registerFontFile("qv-missing", (dir / "missing.ttf").string()));
    // A failed registration must not leave its name behind.
    EXPECT_FALSE(ui::Font::named("qv-bogus", 12));
    std::filesystem::remove_all(dir);
}

}  // namespace
