/*
 * Checks how SiteConfig turns parsed JSON into theme colours, a navigation type and a list of
 * items. It needs no service, store or network: a case gives the JSON text and the values the
 * finished object must hold. Whatever is missing or of the wrong kind becomes empty text or an
 * empty list, not an error.
 */
#include <gtest/gtest.h>

#include "QVSite/Chrome/NavItem.h"
#include "QVSite/Services/SiteConfig.h"
#include "foundation/Json.h"

namespace {

using QVSite::SiteConfig;

struct Item {
    std::string title, link, icon;
};

struct ModelCase {
    const char* name;
    std::string json;
    std::string themeColor, subColor, navType;
    std::vector<Item> items;
};

class SiteConfigModelTest : public testing::TestWithParam<ModelCase> {};

TEST_P(SiteConfigModelTest, ReadsTheThemeAndNavigationAndNeverFails) {
    const ModelCase& c = GetParam();
    auto json = foundation::Json::parse(c.json);
    // The texts must be valid JSON, as "null" and "[1,2]" are. Text that does not parse never
    // reaches SiteConfig.
    ASSERT_TRUE(json);
    SiteConfig config(*json);
    EXPECT_EQ(config.themeColor, c.themeColor);
    EXPECT_EQ(config.subColor, c.subColor);
    EXPECT_EQ(config.navType, c.navType);
    // Stops the test on a mismatch, because the loop indexes navItems by the expected count and
    // would run past the end of a shorter list.
    ASSERT_EQ(config.navItems.size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
        EXPECT_EQ(config.navItems[i]->title, c.items[i].title) << i;
        EXPECT_EQ(config.navItems[i]->link, c.items[i].link) << i;
        EXPECT_EQ(config.navItems[i]->icon, c.items[i].icon) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteConfigModelTest,
    testing::Values(
        ModelCase{"Full",
                  R"({"theme":{"color-t":"#333333","color-b":"999999"},"nav":{"nav_theme_type":"t4","items":[
                      {"title":"A","link":"https://a.example","icon":"\ue800"},{"title":"B","link":"javascript:;","icon":"x"}]}})",
                  "#333333",
                  "999999",
                  "t4",
                  {{"A", "https://a.example", "\ue800"}, {"B", "javascript:;", "x"}}},
        ModelCase{"EmptyObject", "{}", "", "", "", {}}, ModelCase{"NotAnObject", "[1,2]", "", "", "", {}},
        ModelCase{"Null", "null", "", "", "", {}},
        ModelCase{"TypeKeptAsWritten", R"({"nav":{"nav_theme_type":" T4"}})", "", "", " T4", {}},
        ModelCase{"ItemsAnObject", R"({"nav":{"items":{"title":"A"}}})", "", "", "", {}},
        ModelCase{"ItemsOfAnyKind",
                  R"({"nav":{"items":[3,{"title":"only"},null]}})",
                  "",
                  "",
                  "",
                  {{"", "", ""}, {"only", "", ""}, {"", "", ""}}},
        ModelCase{"NonTextValuesAreEmpty",
                  R"({"theme":{"color-t":3355443,"color-b":null},"nav":{"nav_theme_type":4}})",
                  "",
                  "",
                  "",
                  {}},
        ModelCase{"ThemeNotAnObject", R"({"theme":"#333333","nav":[]})", "", "", "", {}}),
    [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

}  // namespace
