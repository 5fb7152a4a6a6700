/*
 * Checks the Json wrapper around nlohmann::json, whose lookups and typed accessors answer with
 * empty defaults instead of throwing. A fixed document with one member per kind feeds the
 * accessor, predicate and chaining tests. The rest cover the parser's refusals and their messages,
 * its nesting limit, and how values are written back as text. Tests that dereference a parse
 * result directly rely on their text being valid.
 */
#include <gtest/gtest.h>

#include "foundation/Json.h"

using foundation::Json;

namespace {

// The edge values matter: big is the largest unsigned 64-bit number and does not fit an int64_t,
// integralFloat must keep its ".0" as raw text, and numericText and trueText look like other kinds
// but are strings.
const char* kDocument = R"({
  "text": "你好",
  "int": 42,
  "negative": -7,
  "float": 1.5,
  "negFloat": -1.5,
  "integralFloat": 3.0,
  "big": 18446744073709551615,
  "numericText": "12",
  "trueText": "true",
  "yes": true,
  "no": false,
  "zero": 0,
  "nothing": null,
  "list": [1, "two", {"three": 3}],
  "object": {"a": {"b": {"c": "deep"}}}
})";

// One row holds the answer expected from each accessor for the same member, with the empty default
// where the kind does not fit.
struct AccessorCase {
    const char* member;
    std::string string;
    int64_t integer;
    double doubleValue;
    bool boolean;
    size_t arraySize;
    std::string rawString;
};

// Text is never turned into a number or a boolean, and a boolean is no number, but a number other
// than zero counts as true. Fractions are cut toward zero, so -1.5 gives -1, and big is held at
// INT64_MAX instead of wrapping around. The raw text of a string has no quotes, that of a list or
// object is compact JSON, and null and a missing member both give an empty one.
TEST(JsonTest, AccessorsAnswerForEachKindWithEmptyDefaults) {
    auto json = Json::parse(kDocument);
    ASSERT_TRUE(json);
    const AccessorCase cases[] = {
        {"text", "你好", 0, 0, false, 0, "你好"},
        {"int", "", 42, 42, true, 0, "42"},
        {"negative", "", -7, -7, true, 0, "-7"},
        {"float", "", 1, 1.5, true, 0, "1.5"},
        {"negFloat", "", -1, -1.5, true, 0, "-1.5"},
        {"integralFloat", "", 3, 3, true, 0, "3.0"},
        {"big", "", INT64_MAX, 18446744073709551615.0, true, 0, "18446744073709551615"},
        {"numericText", "12", 0, 0, false, 0, "12"},
        {"trueText", "true", 0, 0, false, 0, "true"},
        {"yes", "", 0, 0, true, 0, "true"},
        {"no", "", 0, 0, false, 0, "false"},
        {"zero", "", 0, 0, false, 0, "0"},
        {"nothing", "", 0, 0, false, 0, ""},
        {"list", "", 0, 0, false, 3, R"([1,"two",{"three":3}])"},
        {"object", "", 0, 0, false, 0, R"({"a":{"b":{"c":"deep"}}})"},
        {"missing", "", 0, 0, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        Json value = (*json)[c.member];
        EXPECT_EQ(value.string(), c.string);
        EXPECT_EQ(value.integer(), c.integer);
        EXPECT_DOUBLE_EQ(value.doubleValue(), c.doubleValue);
        EXPECT_EQ(value.boolean(), c.boolean);
        EXPECT_EQ(value.array().size(), c.arraySize);
        EXPECT_EQ(value.rawString(), c.rawString);
    }
}

TEST(JsonTest, KindPredicatesTellMissingFromNull) {
    // A missing member also answers true to isNull, so only exists tells it from a null that is
    // really in the document.
    auto json = *Json::parse(kDocument);
    struct {
        const char* member;
        bool exists, isNull, isObject, isArray, isString, isNumber, isBool;
    } cases[] = {
        {"text", true, false, false, false, true, false, false},
        {"float", true, false, false, false, false, true, false},
        {"yes", true, false, false, false, false, false, true},
        {"nothing", true, true, false, false, false, false, false},
        {"list", true, false, false, true, false, false, false},
        {"object", true, false, true, false, false, false, false},
        {"missing", false, true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        Json v = json[c.member];
        EXPECT_EQ(v.exists(), c.exists);
        EXPECT_EQ(v.isNull(), c.isNull);
        EXPECT_EQ(v.isObject(), c.isObject);
        EXPECT_EQ(v.isArray(), c.isArray);
        EXPECT_EQ(v.isString(), c.isString);
        EXPECT_EQ(v.isNumber(), c.isNumber);
        EXPECT_EQ(v.isBool(), c.isBool);
    }
}

TEST(JsonTest, ChainedLookupsThroughMissingAndMistypedValuesAreSafe) {
    auto json = *Json::parse(kDocument);
    EXPECT_EQ(json["object"]["a"]["b"]["c"].string(), "deep");
    EXPECT_EQ(json["list"][2]["three"].integer(), 3);
    EXPECT_EQ(json["list"][1].string(), "two");
    EXPECT_FALSE(json["list"][3].exists());
    // A negative index must be treated as out of range, not counted from the end or converted to a
    // huge unsigned one.
    EXPECT_FALSE(json["list"][-1].exists());
    EXPECT_FALSE(json["object"]["x"]["y"]["z"].exists());
    EXPECT_FALSE(json["text"]["a"].exists());  // look-up on a string
    EXPECT_FALSE(json["object"][0].exists());  // index on an object
    EXPECT_FALSE(json["nothing"]["a"][0]["b"].exists());
    EXPECT_EQ(json["missing"]["deeper"].dump(), "null");
}

TEST(JsonTest, LookedUpValuesOutliveTheirParent) {
    Json leaf;
    {
        auto json = *Json::parse(R"({"a":{"b":["kept"]}})");
        // The parsed document ends with this block, so the leaf must own its value or keep the
        // document alive.
        leaf = json["a"]["b"][0];
    }
    EXPECT_EQ(leaf.string(), "kept");
}

TEST(JsonTest, TopLevelFragmentsParse) {
    EXPECT_EQ(Json::parse("\"text\"")->string(), "text");
    EXPECT_EQ(Json::parse("12")->integer(), 12);
    EXPECT_TRUE(Json::parse("true")->boolean());
    auto null = Json::parse("null");
    ASSERT_TRUE(null);
    // A document that consists of null is a value that was parsed, unlike a failed look-up, so it
    // exists.
    EXPECT_TRUE(null->exists());
    EXPECT_TRUE(null->isNull());
    EXPECT_EQ(Json::parse(" [ ] ")->array().size(), 0u);
}

TEST(JsonTest, MalformedTextIsRefusedWithAPlace) {
    // Besides broken syntax, the list has empty input, text after a complete value, a byte that is
    // not valid UTF-8, and two spellings that JavaScript accepts but JSON does not.
    const char* cases[] = {"",         "{",        "{\"a\":}", "[1,2",    "tru", "{\"a\" 1}", "\"unterminated",
                           "{} extra", "\"\xff\"", "NaN",      "'single'"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // A new string for each text, so that a message left by the one before cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(Json::parse(text, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(Json::parse("{\"a\":[1,}", &error));
    // Columns count from 1: in {"a":[1,} the comma is the eighth character and the brace that
    // should have been a value is the ninth.
    EXPECT_NE(error.find("column 9"), std::string::npos) << error;
}

TEST(JsonTest, VeryDeepNestingIsRefusedNotOverflowed) {
    // The brackets are balanced, so depth is the only ground for refusal; a parser that recursed
    // this far could run out of stack. The limit lies somewhere from 100 levels, which must pass,
    // up to 100000.
    std::string deep(100000, '[');
    std::string error;
    EXPECT_FALSE(Json::parse(deep + std::string(100000, ']'), &error));
    EXPECT_NE(error.find("nesting"), std::string::npos);
    std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(Json::parse(fine));
    // Brackets inside strings do not count.
    EXPECT_TRUE(Json::parse("\"" + std::string(1000, '[') + "\""));
}

TEST(JsonTest, ParsesBytesAndSerialises) {
    std::string text = R"({"b":[1,2],"a":"x\"y"})";
    auto json = Json::parse(std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(json);
    // Members are written in key order, not in the order of the source: b came first in the text
    // but a leads here.
    EXPECT_EQ(json->dump(), R"({"a":"x\"y","b":[1,2]})");
    EXPECT_EQ((*json)["a"].rawString(), "x\"y");
    EXPECT_EQ(Json(nlohmann::json{{"k", 1}})["k"].integer(), 1);
    // The default dump of nlohmann::json throws on invalid UTF-8. Here the stray byte becomes
    // U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(Json(nlohmann::json("\xff")).dump(), "\"\xEF\xBF\xBD\"");  // replaced, not thrown
    auto members = json->members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first, "a");
    EXPECT_EQ(members[1].second.array().size(), 2u);
    // Listing the members of something that is not there gives an empty list, so a loop over it
    // needs no check.
    EXPECT_TRUE(Json()["x"].members().empty());
}

}  // namespace
