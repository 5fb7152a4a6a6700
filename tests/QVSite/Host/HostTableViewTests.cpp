/*
 * Checks the chat list shown to the host and the builders that make its coloured lines. Lines from
 * HostMessageFormatter go into a HostTableView through addMessage(), and tests compare the stored
 * messages with the rows, cells and scroll offset that the table shows for them. The builders are
 * also tested alone, run by run, for text, colour, font and picture. A last test draws the list
 * and looks at single pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "QVSite/Host/HostMessageCell.h"
#include "QVSite/Host/HostMessageFormatter.h"
#include "QVSite/Host/HostTableView.h"
#include "support/UiTest.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controllers/Window.h"

using namespace QVSite;

namespace {

// Used both for the attributes of the name and for finding it in the drawn picture.
const ui::Color kNameGold = ui::Color::fromRGB(0xE1AF4A);

struct HostTableViewTest : testsupport::UiTest {
    // A 225 x 300 list on a dark window, as it lies over the camera picture.
    std::shared_ptr<HostTableView> makeList(double height = 300) {
        // Each call replaces the fixture's window, so expectations about the screen belong to the
        // list made last.
        window = ui::Window::create();
        window->setBackgroundColor(ui::Color::fromRGB(0x204060));
        window->makeKeyAndVisible();
        auto list = HostTableView::create({15, 20, 225, height});
        window->addSubview(list);
        window->layoutIfNeeded();
        return list;
    }

    // The plain text that numbered() must yield for the same number, such as "观众7: 第7条"; the
    // builder puts the colon and the space between name and text.
    static std::string line(int n) { return "观众" + std::to_string(n) + ": 第" + std::to_string(n) + "条"; }
    static ui::AttributedString numbered(int n) {
        return HostMessageFormatter::makeChatLine("观众" + std::to_string(n), "第" + std::to_string(n) + "条");
    }

    // The offset that shows the last row, and whether that row has a cell on screen.
    static void expectShowsLastRow(const HostTableView& list) {
        auto table = list.tableView();
        // With 500 points of rows in a list 300 high the offset is 200. Rows that all fit would
        // give a negative value, so it is held at 0.
        double bottom = std::max(0.0, table->contentSize().height - table->bounds().height());
        EXPECT_DOUBLE_EQ(table->contentOffset().y, bottom);
        auto rows = table->indexPathsForVisibleRows();
        // Guards back() below. A failed assertion leaves just this helper, and the calling test
        // goes on.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().row, list.messages().size() - 1);
    }

    std::shared_ptr<ui::Window> window;
};

TEST_F(HostTableViewTest, KeepsTheNewestTwoHundredLinesInOrderAndShowsTheLast) {
    struct Case {
        int adds;
        int firstKept;
    };
    const Case cases[] = {{200, 1}, {201, 2}, {250, 51}};
    for (const auto& c : cases) {
        auto list = makeList();
        for (int n = 1; n <= c.adds; ++n) list->addMessage(numbered(n));
        ASSERT_EQ(list->messages().size(), 200u) << c.adds;
        EXPECT_EQ(list->messages().front().string(), line(c.firstKept)) << c.adds;
        EXPECT_EQ(list->messages().back().string(), line(c.adds)) << c.adds;
        // The right ends alone would not show a line lost or swapped in the middle, so the lines
        // between are compared as well.
        for (std::size_t i = 1; i < list->messages().size(); ++i) {
            ASSERT_EQ(list->messages()[i].string(), line(c.firstKept + static_cast<int>(i))) << c.adds;
        }
        EXPECT_EQ(list->tableView()->numberOfRows(0), 200u);
        expectShowsLastRow(*list);
        // Section 0, row 199 is the last of the 200 rows. Its cell must carry the newest text, not
        // just exist.
        auto last = std::dynamic_pointer_cast<HostMessageCell>(list->tableView()->cellForRowAt({0, 199}));
        ASSERT_TRUE(last);
        EXPECT_EQ(last->label()->attributedText().string(), line(c.adds));
        // Takes this round's window away before the next round makes its own.
        window->removeFromSuperview();
    }
}

TEST_F(HostTableViewTest, LinesThatFitLeaveTheListAtTheTop) {
    auto list = makeList();
    list->addMessage(numbered(1));
    list->addMessage(numbered(2));
    EXPECT_LT(list->tableView()->contentSize().height, 300);
    EXPECT_EQ(list->tableView()->contentOffset().y, 0);
}

TEST_F(HostTableViewTest, LongAndBrokenLinesWrapAndTheRowGrows) {
    auto list = makeList();
    list->addMessage(HostMessageFormatter::makeChatLine("观众", "短"));
    // A single word without spaces, so it can only wrap by being broken inside.
    const std::string longText(60, 'w');
    list->addMessage(HostMessageFormatter::makeChatLine("观众", longText + "\n第二行\n第三行"));
    // Row positions are read after layout, when the heights of both lines have been worked out.
    list->tableView()->layoutIfNeeded();
    auto shortRow = list->tableView()->rectForRow({0, 0});
    auto longRow = list->tableView()->rectForRow({0, 1});
    EXPECT_GT(shortRow.height(), 15);
    EXPECT_LT(shortRow.height(), 30);
    // Five lines at least: the long word breaks at least twice, then the two broken-off lines.
    EXPECT_GT(longRow.height(), 4.5 * shortRow.height());
    auto cell = std::dynamic_pointer_cast<HostMessageCell>(list->tableView()->cellForRowAt({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label()->numberOfLines(), 0);
    // The label is as high as its row, so no wrapped line is cut off, and its width of 223 is two
    // points less than the list's 225.
    EXPECT_EQ(cell->label()->frame(), (ui::Rect{HostMessageCell::labelLeading, 0, 223, longRow.height()}));
    expectShowsLastRow(*list);
}

TEST_F(HostTableViewTest, TheThreeLineBuildersColourTheNameGoldAndTheEventWhite) {
    struct Case {
        ui::AttributedString built;
        std::string name;
        std::string event;
    };
    const Case cases[] = {
        {HostMessageFormatter::makeChatLine("小明", "你好 <b>"), "小明", ": 你好 <b>"},
        {HostMessageFormatter::makeChatLine("", "没有名字"), "", ": 没有名字"},
        {HostMessageFormatter::makeKickedLine("2002"), "2002", ": 被踢出了房间"},
        {HostMessageFormatter::makeLikeLine("小红", "ic_hartS_b"), "小红", ": 我点了赞 "},
    };
    const auto font = ui::Font::system(17);
    for (const auto& c : cases) {
        auto runs = c.built.runs();
        std::size_t at = 0;
        // An empty name leaves no run of its own, so the event text is then the first run instead
        // of the second.
        if (!c.name.empty()) {
            ASSERT_GE(runs.size(), 2u) << c.name;
            EXPECT_EQ(c.built.substring(runs[0].range).string(), c.name);
            EXPECT_EQ(runs[0].attributes.foregroundColor, kNameGold);
            EXPECT_EQ(runs[0].attributes.font, font);
            EXPECT_FALSE(runs[0].attributes.attachment);
            at = 1;
        }
        EXPECT_EQ(c.built.substring(runs[at].range).string(), c.event) << c.name;
        EXPECT_EQ(runs[at].attributes.foregroundColor, ui::Color::white()) << c.name;
        EXPECT_EQ(runs[at].attributes.font, font) << c.name;
        EXPECT_FALSE(runs[at].attributes.attachment) << c.name;
    }
}

TEST_F(HostTableViewTest, ALikeLineEndsWithItsPictureAtFourteenByElevenPointFive) {
    for (const std::string name : {"ic_hartS_b", "no-such-picture"}) {
        auto built = HostMessageFormatter::makeLikeLine("小红", name);
        auto runs = built.runs();
        // Name, event and picture; the indexing below relies on there being three.
        ASSERT_EQ(runs.size(), 3u) << name;
        const auto& picture = runs[2];
        EXPECT_EQ(picture.range.length, 1u);
        EXPECT_EQ(built.utf16().back(), ui::AttributedString::kAttachmentCharacter);
        ASSERT_TRUE(picture.attributes.attachment) << name;
        EXPECT_EQ(picture.attributes.attachment->bounds, (ui::Rect{0, 0, 14, 11.529411764705882}));
        // An unknown picture name still yields an attachment of the same size, just without an
        // image, so the line keeps its form.
        EXPECT_EQ(static_cast<bool>(picture.attributes.attachment->image), name == "ic_hartS_b") << name;
    }
}

TEST_F(HostTableViewTest, Snapshot) {
    auto list = makeList(200);
    list->addMessage(HostMessageFormatter::makeChatLine("观众A", "进入了直播间 "));
    list->addMessage(HostMessageFormatter::makeChatLine("观众A", "主播好！今天的节目真精彩，能再唱一首吗？"));
    list->addMessage(HostMessageFormatter::makeLikeLine("观众B", "ic_hartS_b"));
    list->addMessage(HostMessageFormatter::makeKickedLine("2002"));
    list->addMessage(HostMessageFormatter::makeChatLine("主播", "结束了直播 "));
    const auto path = std::filesystem::temp_directory_path() / "qvsite-host-chat-list.png";
    ASSERT_TRUE(ui::writeSnapshot(*window, path.string(), 2));
    auto image = ui::Image::fromData(ui::snapshot(*window));
    ASSERT_TRUE(image);
    // The list is clear: the window's colour shows beside the text.
    EXPECT_EQ(image->pixelAt(230, 210), ui::Color::fromRGB(0x204060));
    // The first line starts with the gold name two points inside the list.
    bool gold = false;
    // The scan starts at 17, the list's left edge at 15 plus the two points. One pixel of the
    // exact gold is enough, because the edges of drawn letters blend with the background.
    for (int x = 17; x < 40 && !gold; ++x)
        for (int y = 20; y < 42 && !gold; ++y) gold = image->pixelAt(x, y) == kNameGold;
    EXPECT_TRUE(gold);
}

}  // namespace
