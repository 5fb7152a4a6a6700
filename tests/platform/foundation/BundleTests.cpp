/*
 * Checks how a Bundle reads Info.plist and finds resources in a folder. The fixture writes real
 * files into a temporary home and asks a Bundle rooted there, covering XML and binary lists, typed
 * lookups, broken input and names that try to leave the folder. Failures are expected to come back
 * as absent values with a console message, not as exceptions or aborts. The main bundle is state
 * shared by the whole process, so the test that moves it puts the old path back.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/Sandbox.h"
#include "support/TemporaryHome.h"

using foundation::Bundle;
using foundation::PlistValue;
using foundation::Sandbox;

namespace {

// The values are picked to tempt a conversion: WalkthroughText is the text "true" beside a real
// boolean, and Ratio has a fraction that an integer lookup has to drop.
const char* kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>QVSiteId</key><string>1234</string>
  <key>QVWalkthrough</key><true/>
  <key>QVWalkthroughCount</key><integer>3</integer>
  <key>Negative</key><integer>-5</integer>
  <key>Ratio</key><real>2.75</real>
  <key>WalkthroughText</key><string>true</string>
  <key>CFBundleURLTypes</key>
  <array>
    <dict>
      <key>CFBundleURLSchemes</key>
      <array><string>wx0123</string></array>
    </dict>
  </array>
</dict>
</plist>
)";

// The home is declared before the bundle because members are built in that order and the bundle
// needs its path. The bundle therefore exists before a test writes Info.plist, and the tests rely
// on the list being read at a lookup, not at construction.
struct BundleTest : testing::Test {
    testsupport::TemporaryHome home;
    Bundle bundle{home.path()};
    // A failed ASSERT here returns from this helper only; the calling test records the failure and
    // runs on.
    void write(const char* name, std::string_view bytes) {
        ASSERT_TRUE(Sandbox::writeFileAtomically(home.path() / name, bytes));
    }
};

// An empty optional in a row means that accessor must refuse the value. Kinds are not converted
// into each other: the integer 3 is no boolean, the boolean true is no integer and the text "true"
// is no flag. The one exception is a real asked for as an integer, which is cut to its whole part,
// so 2.75 answers 2.
TEST_F(BundleTest, TypedInfoValuesAnswerOnlyForTheirKind) {
    write("Info.plist", kInfo);
    struct {
        const char* key;
        std::optional<std::string> text;
        std::optional<bool> flag;
        std::optional<int64_t> integer;
        PlistValue::Kind kind;
    } cases[] = {
        {"QVSiteId", "1234", {}, {}, PlistValue::Kind::text},
        {"QVWalkthrough", {}, true, {}, PlistValue::Kind::boolean},
        {"WalkthroughText", "true", {}, {}, PlistValue::Kind::text},
        {"QVWalkthroughCount", {}, {}, 3, PlistValue::Kind::integer},
        {"Negative", {}, {}, -5, PlistValue::Kind::integer},
        {"Ratio", {}, {}, 2, PlistValue::Kind::real},
        {"CFBundleURLTypes", {}, {}, {}, PlistValue::Kind::array},
        {"Missing", {}, {}, {}, PlistValue::Kind::absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(bundle.infoString(c.key), c.text);
        EXPECT_EQ(bundle.infoBool(c.key), c.flag);
        EXPECT_EQ(bundle.infoInteger(c.key), c.integer);
        EXPECT_EQ(bundle.infoValue(c.key).kind(), c.kind);
    }
    EXPECT_EQ(bundle.infoValue("Ratio").real(), 2.75);
    EXPECT_EQ(bundle.infoValue("CFBundleURLTypes")[0]["CFBundleURLSchemes"][0].text(), "wx0123");
    // Index 5 is past the end of a one-element array. The absent value it gives must accept
    // further lookups, so callers can chain them without checking each step.
    EXPECT_TRUE(bundle.infoValue("CFBundleURLTypes")[5]["x"][0].isAbsent());
}

TEST_F(BundleTest, ReadsBinaryPropertyLists) {
    plist_t dict = plist_new_dict();
    // The dictionary takes ownership of the nodes put into it, so the single plist_free below
    // releases them as well.
    plist_dict_set_item(dict, "QVSiteId", plist_new_string("bin"));
    plist_dict_set_item(dict, "QVWalkthrough", plist_new_bool(0));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    plist_free(dict);
    ASSERT_NE(bytes, nullptr);
    write("Info.plist", std::string_view(bytes, length));
    // The buffer from plist_to_bin belongs to the caller, and it can go now because the bytes are
    // already on disk.
    std::free(bytes);
    EXPECT_EQ(bundle.infoString("QVSiteId"), "bin");
    // A stored false must come back as false and not as an empty optional, which would mean the
    // key is missing.
    EXPECT_EQ(bundle.infoBool("QVWalkthrough"), false);
}

TEST_F(BundleTest, TextHoldingANulIsReadWhole) {
    using namespace std::literals;
    // A binary list stores UTF-16 text with its length, so a NUL fits inside it. A raw NUL in
    // the XML form makes the document malformed. Neither may stop the process.
    const char16_t wide[] = u"中\0文";
    // The s suffix builds the string from the literal's full length; a plain C string would end at
    // the first NUL byte.
    std::string binary = "bplist00\xd1\x01\x02\x51\x61\x63"s;
    // The length 3 is given by hand, since a view made from the pointer alone would stop at the
    // NUL in the middle. Each unit is stored high byte first.
    for (char16_t unit : std::u16string_view(wide, 3)) {
        binary += static_cast<char>(unit >> 8);
        binary += static_cast<char>(unit & 0xff);
    }
    // Offset table (objects at 8, 11, 13), then the trailer: 1-byte offsets and references,
    // 3 objects, the top one 0, the table at 20.
    const auto trailer = [](char table) {
        // The pieces add up to 32 bytes: 6 of padding, 2 sizes, then three 8-byte big-endian
        // numbers whose last byte alone can be non-zero.
        return std::string(6, '\0') + "\x01\x01"s + std::string(7, '\0') + "\x03"s + std::string(8, '\0') +
               std::string(7, '\0') + table;
    };
    binary += "\x08\x0b\x0d"s + trailer('\x14');
    // The same dictionary with the UTF-16 key "a\0b" (object at 11) and the value "x" (at 18):
    // the library aborts on such a key, so the whole list is refused before it reads it.
    const std::string nulInKey = "bplist00\xd1\x01\x02\x63\0a\0\0\0b\x51x\x08\x0b\x12"s + trailer('\x14');
    struct {
        std::string bytes;
        std::optional<std::string> expected;
    } cases[] = {
        {binary, "中\0文"s},
        {nulInKey, std::nullopt},
        {"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x\0y</string></dict></plist>"s,
         std::nullopt},
    };
    // A new folder and a new Bundle for each row keep one row's list from answering for the next.
    for (const auto& c : cases) {
        testsupport::TemporaryHome folder;
        ASSERT_TRUE(Sandbox::writeFileAtomically(folder.path() / "Info.plist", c.bytes));
        Bundle other(folder.path());
        EXPECT_EQ(other.infoString("a"), c.expected);
    }
}

TEST_F(BundleTest, MissingOrMalformedInfoGivesAbsentValues) {
    const char* cases[] = {
        nullptr,  // no file
        "",
        "<plist><dict><key>QVSiteId</key><string>unterminated",
        "bplist00\x01\x02garbage",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>",  // not a dict
        "random text",
    };
    for (const char* contents : cases) {
        SCOPED_TRACE(contents ? contents : "(none)");
        testsupport::TemporaryHome folder;
        if (contents) {
            ASSERT_TRUE(Sandbox::writeFileAtomically(folder.path() / "Info.plist", std::string_view(contents)));
        }
        Bundle other(folder.path());
        // The capture starts after the Bundle is built, so the message it must contain has to come
        // from the lookups below.
        foundation::Console::Capture console;
        EXPECT_EQ(other.infoString("QVSiteId"), std::nullopt);
        EXPECT_TRUE(other.infoValue("QVSiteId").isAbsent());
        EXPECT_TRUE(console.contains("Bundle:"));
    }
}

TEST_F(BundleTest, ResourcesAreFoundOnlyInsideTheBundle) {
    write("config.qv", "{\"key\":\"https://s.example/\"}");
    write("icon.png", "PNG");
    std::filesystem::create_directory(home.path() / "sub");
    write("sub/inner.txt", "x");
    // The extension may come with or without its dot, or be part of the name. "sub/inner" is
    // refused although sub/inner.txt exists, because a name may not hold a path, and an empty name
    // is not found even with a valid extension.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"config", "qv", true},       {"config", ".qv", true}, {"config.qv", "", true},     {"icon", "png", true},
        {"icon", "jpg", false},       {"sub", "", false},  // a folder is not a resource
        {"sub/inner", "txt", false},                       // no paths
        {"../etc/passwd", "", false}, {"..", "", false},       {"config", "./../x", false}, {"", "qv", false},
    };
    for (const auto& [name, ext, found] : cases) {
        SCOPED_TRACE(std::string(name) + " . " + ext);
        EXPECT_EQ(bundle.pathForResource(name, ext).has_value(), found);
    }
    auto data = bundle.dataForResource("icon", "png");
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "PNG");
    EXPECT_EQ(bundle.dataForResource("missing", "png"), std::nullopt);
}

TEST_F(BundleTest, MainBundleFollowsItsPath) {
    auto previous = Bundle::main().path();
    write("Info.plist", kInfo);
    Bundle::setMainPath(home.path());
    EXPECT_EQ(Bundle::main().infoString("QVSiteId"), "1234");
    // This line has to be reached even when the check above fails, which is why that check is an
    // EXPECT and not an ASSERT.
    Bundle::setMainPath(previous);
}

}  // namespace
