#include <gtest/gtest.h>

#include "ui/text/GraphemeCount.h"

TEST(GraphemeCountTest, CountsWhatAPersonSeesAsOneCharacter) {
    struct Case {
        const char* text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"直播标题", 4},
        {"😀", 1},                   // two UTF-16 units
        {"👍🏽", 1},            // with a skin-tone modifier
        {"👨‍👩‍👧", 1},  // joined family
        {"🇨🇳", 1},                  // flag from two regional indicators
        {"e\xCC\x81", 1},           // e + combining acute
        {"a😀b", 3},
        {"\xFF\xFE", 2},  // invalid bytes still count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::graphemeCount(c.text), c.count);
    }
}
