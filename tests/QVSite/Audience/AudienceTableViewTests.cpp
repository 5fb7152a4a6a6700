/*
 * Tests the chat list of a live room, from the formatter's coloured lines, through the message
 * that measures them, to the cell and table that show them. Cell tests build a single cell through
 * the fixture with a fixed bubble size, so its frames can be checked as plain numbers. List tests
 * put a whole list in a window and read back its rows, heights and scroll offset. Pictures come
 * through one shared cache, which the fixture empties before each test. The avatar test relies on
 * its own order: a picture fetched early in it is used again when a cell is reused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Audience/AudienceMessageCell.h"
#include "QVSite/Audience/AudienceMessageFormatter.h"
#include "QVSite/Audience/AudienceTableView.h"
#include "QVSite/Live/LiveMessage.h"
#include "kits/ImageCache.h"
#include "support/IoWait.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakePlatform.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Snapshot.h"
#include "ui/text/TextMeasure.h"
#include "ui/controllers/Window.h"

namespace QVSite {
namespace {

using testsupport::waitFor;

// The standard screen's width, which the rows made here are sized for.
constexpr double kScreenWidth = 375;

// The pixels of a bundle picture, to tell which bubble a view shows.
bool shows(const std::shared_ptr<ui::ImageView>& view, const std::string& name) {
    // A name that yields no bundle picture gives false, and so does a view without an image, so
    // two absent pictures never pass as a match. Pixels are compared rather than pointers, since
    // equal content is what counts, not the same image object.
    auto expected = ui::Image::named(name);
    return expected && view->image() && view->image()->pixels() == expected->pixels();
}

class AudienceListTest : public testsupport::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The cache is shared by the whole process. A picture left in memory by an earlier test
        // could be served without a request and upset the request count in the avatar test.
        kits::ImageCache::shared().clearMemoryCache();
    }

    // A cell of the given width showing a row whose bubble has the given size.
    std::shared_ptr<AudienceMessageCell> cellFor(LiveMessageType type, double width, ui::Size bubble = {100, 43},
                                                 const std::string& avatar = "live_avatar") {
        // The text is "hi" for every type, because the callers look at frames and pictures and not
        // at wording. It is measured for kScreenWidth, whatever width the cell itself gets.
        auto message = LiveMessage::create(AudienceMessageFormatter::ownLine("hi"), avatar, type, kScreenWidth);
        // Replaces the size worked out from the text before the cell gets the row. The frames
        // expected by the tests then don't depend on font metrics.
        message->backImageSize = bubble;
        auto cell = std::make_shared<AudienceMessageCell>(kits::ImageCache::shared(), ui::TableViewCellStyle::Default,
                                                          AudienceMessageCellIdentifier);
        // A row is its bubble with 10 points above and 10 below, so the default bubble of 43 gives
        // a cell 63 high.
        cell->setFrame(ui::Rect(0, 0, width, bubble.height + 20));
        cell->setMessage(message);
        return cell;
    }

    // A list 375 points wide on screen.
    std::shared_ptr<AudienceTableView> listOnScreen(double height = 300) {
        // The width stays 375 even when a test has given the screen another size. The height
        // decides how many rows fit before the list has to scroll.
        auto list =
            AudienceTableView::create(kits::ImageCache::shared(), ui::Screen::main(), ui::Rect(0, 0, 375, height));
        window = ui::Window::create();
        window->addSubview(list);
        window->makeKeyAndVisible();
        // Lays everything out at once, so a test can read frames straight after this call.
        window->layoutIfNeeded();
        return list;
    }

    // Kept in the fixture because listOnScreen returns only the list. A window held by a local
    // variable there would lose that owner on return, while the test still needs the list on
    // screen.
    std::shared_ptr<ui::Window> window;
};

TEST_F(AudienceListTest, RowsSitByTheirKind) {
    struct Case {
        LiveMessageType type;
        bool avatarShown;
        double avatarX, bubbleX, labelX;
        const char* bubble;
    };
    // The numbers follow from a cell 375 wide, a margin of 10, an avatar of 40 and a bubble of
    // 100. An own row is laid from the right: avatar at 375 - 10 - 40 = 325, bubble at 325 - 100 =
    // 225, label 12 further at 237. A normal row runs from the left: bubble at 10 + 40 = 50, label
    // 24 further at 74. Rows without an avatar start their bubble at the margin, which puts the
    // label at 10 + 24 = 34.
    const Case cases[] = {
        {LiveMessageType::myself, true, 325, 225, 237, "live_msg_send_bg"},
        {LiveMessageType::normal, true, 10, 50, 74, "live_msg_bg"},
        {LiveMessageType::audienceCome, false, 10, 10, 34, "live_msg_type_bg"},
        {LiveMessageType::audienceLeave, false, 10, 10, 34, "live_msg_type_bg"},
        {LiveMessageType::hostLeave, false, 10, 10, 34, "live_msg_type_bg"},
        {LiveMessageType::praise, false, 10, 10, 34, "live_msg_praise_bg"},
    };
    for (const auto& c : cases) {
        // The type's number is added because three of the cases share one bubble picture, and its
        // name alone would not tell which of them failed.
        SCOPED_TRACE(c.bubble + std::to_string(static_cast<int>(c.type)));
        auto cell = cellFor(c.type, 375);
        EXPECT_EQ(cell->avatarImageView()->isHidden(), !c.avatarShown);
        EXPECT_EQ(cell->avatarImageView()->frame(), ui::Rect(c.avatarX, 10, 40, 40));
        EXPECT_EQ(cell->backImageView()->frame(), ui::Rect(c.bubbleX, 10, 100, 43));
        EXPECT_TRUE(shows(cell->backImageView(), c.bubble));
        EXPECT_EQ(cell->label()->frame().origin, ui::Point(c.labelX, 22));
        // Only the origin depends on the kind of row; the size has to be the one the message
        // measured for its text.
        EXPECT_EQ(cell->label()->frame().size, cell->message()->labelFrame.size);
        // Avatar, bubble and label lie on the cell itself, the label on top.
        ASSERT_EQ(cell->label()->superview().get(), cell.get());
        EXPECT_EQ(cell->subviews().back(), cell->label());
    }
}

TEST_F(AudienceListTest, AReusedNoticeCellShowsItsAvatarAgain) {
    // Starts from a kind that hides the avatar, so the second setMessage has to undo that and not
    // merely leave the default in place.
    auto cell = cellFor(LiveMessageType::hostLeave, 375);
    ASSERT_TRUE(cell->avatarImageView()->isHidden());
    auto row =
        LiveMessage::create(AudienceMessageFormatter::normalLine("a", "b"), "", LiveMessageType::normal, kScreenWidth);
    cell->setMessage(row);
    EXPECT_FALSE(cell->avatarImageView()->isHidden());
    EXPECT_EQ(cell->backImageView()->frame().minX(), 50);
    EXPECT_TRUE(shows(cell->backImageView(), "live_msg_bg"));
}

TEST_F(AudienceListTest, TheBuiltInAvatarNeedsNoLoadAndAnAddressIsLoaded) {
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
    auto png = ui::Image::fromColor(ui::Color::fromRGB(0x22AA44), {40, 40})->pngData();
    platform.route(testsupport::FakePlatform::mobileHost(), "GET", "/avatars/a.png",
                   [png](const auto&, testsupport::FakeReply& reply) {
                       reply.body.assign(png.begin(), png.end());
                       reply.contentType = "image/png";
                   });
    // An empty string, the picture's own name and an address with another scheme than the web's
    // all have to end in the built-in avatar.
    for (std::string builtIn : {"", "live_avatar", "ftp://example.com/a.png"}) {
        auto cell = cellFor(LiveMessageType::normal, 375, {100, 43}, builtIn);
        EXPECT_TRUE(shows(cell->avatarImageView(), "live_avatar")) << builtIn;
    }
    const std::string address = std::string(Hosts::mobileRoot) + "/avatars/a.png";
    auto cell = cellFor(LiveMessageType::myself, 375, {100, 43}, address);
    // The download finishes at some later moment, so the picture is polled for. One pixel of the
    // plain green image is enough to tell it from the built-in avatar.
    ASSERT_TRUE(waitFor([&] {
        auto image = cell->avatarImageView()->image();
        return image && image->pixelAt(10, 10).rgba8() == ui::Color::fromRGB(0x22AA44).rgba8();
    }));
    // The count covers the three cells above as well, so a request made for any of them would
    // raise it past one.
    EXPECT_EQ(platform.requestCount(), 1u) << "only the address was fetched";

    // A cell reused before its picture came keeps the new row's avatar.
    std::promise<void> gate;
    // A shared future can be copied along with the reply handler that captures it, which a plain
    // future can't.
    std::shared_future<void> opened = gate.get_future().share();
    auto red = ui::Image::fromColor(ui::Color::fromRGB(0xDD2222), {40, 40})->pngData();
    platform.route(testsupport::FakePlatform::mobileHost(), "GET", "/avatars/slow.png",
                   [red, opened](const auto&, testsupport::FakeReply& reply) {
                       // Holds the reply back until the test opens the gate. The cell is thus sure
                       // to have its new row before the old row's picture can arrive.
                       opened.wait();
                       reply.body.assign(red.begin(), red.end());
                       reply.contentType = "image/png";
                   });
    const std::string slow = std::string(Hosts::mobileRoot) + "/avatars/slow.png";
    auto reused = cellFor(LiveMessageType::normal, 375, {100, 43}, slow);
    reused->setMessage(
        LiveMessage::create(AudienceMessageFormatter::ownLine("x"), address, LiveMessageType::myself, kScreenWidth));
    // Joins the same download, so it is answered after the cell's own request.
    bool slowArrived = false;
    // This has to be asked for while the gate is still shut. Once the download had ended, the
    // callback would no longer show that the cell's own request had been answered.
    kits::ImageCache::shared().fetch(slow, [&](std::shared_ptr<ui::Image>) { slowArrived = true; });
    gate.set_value();
    ASSERT_TRUE(waitFor([&] { return slowArrived; }));
    ASSERT_TRUE(reused->avatarImageView()->image());
    // Green belongs to the new row. Red here would mean that the late answer for the old row had
    // overwritten it.
    EXPECT_EQ(reused->avatarImageView()->image()->pixelAt(10, 10).rgba8(), ui::Color::fromRGB(0x22AA44).rgba8());
}

TEST_F(AudienceListTest, KeepsTheNewestTwoHundredRowsAndShowsTheLast) {
    auto list = listOnScreen();
    // One more than the limit, so exactly one row falls out: "n: 1" goes from the front and "n: 2"
    // becomes the oldest.
    for (int i = 1; i <= 201; ++i) {
        list->addMessage(AudienceMessageFormatter::normalLine("n", std::to_string(i)), "", LiveMessageType::normal);
    }
    ASSERT_EQ(list->messageArray().size(), 200u);
    EXPECT_EQ(list->messageArray().front()->text.string(), "n: 2");
    EXPECT_EQ(list->messageArray().back()->text.string(), "n: 201");
    auto table = list->tableView();
    EXPECT_EQ(table->numberOfRows(0), 200u);
    const double bottom = table->contentSize().height - table->bounds().height();
    // Makes sure the rows are taller than the list. Without this the offset check below could hold
    // for a list that never had to scroll.
    EXPECT_GT(bottom, 0);
    EXPECT_EQ(table->contentOffset().y, bottom);
    // Rows count from 0, so the last of 200 is 199. Getting a cell for it shows that the table
    // really has the end of the list in view.
    auto last = std::dynamic_pointer_cast<AudienceMessageCell>(table->cellForRowAt(ui::IndexPath::forRow(199)));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->message(), list->messageArray().back());
}

TEST_F(AudienceListTest, RowsAreTheirBubblePlusTwentyAndLongTextsWrap) {
    auto list = listOnScreen();
    list->addMessage(AudienceMessageFormatter::systemLine("短"), "", LiveMessageType::hostLeave);
    // Two words of 60 letters, too wide to share a line, so the text needs more than twice the
    // height of the single character above.
    list->addMessage(AudienceMessageFormatter::normalLine("名字", std::string(60, 'w') + " " + std::string(60, 'w')),
                     "", LiveMessageType::normal);
    const auto& rows = list->messageArray();
    const double width = LiveMessage::maximumTextWidth(375);
    EXPECT_LE(rows[1]->labelFrame.width(), width);
    EXPECT_GT(rows[1]->labelFrame.height(), 2 * rows[0]->labelFrame.height()) << "wrapped";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto rect = list->tableView()->rectForRow(ui::IndexPath::forRow(r));
        // 46 is the 20 around the bubble plus 26 that the bubble adds to the height of its text.
        EXPECT_DOUBLE_EQ(rect.height(), rows[r]->labelFrame.height() + 46);
    }
    // Everything fits: the list stays at the top.
    EXPECT_EQ(list->tableView()->contentOffset().y, 0);
}

TEST_F(AudienceListTest, RowsAreSizedForTheScreenWhenAddedAndKeepTheirSizesWhenItTurns) {
    std::string line;
    for (int i = 0; i < 40; ++i) line += "word ";
    const ui::AttributedString text(line, {.font = ui::Font::system(14)});
    // Set to 320 while the list is still made 375 wide, so the size expected below can only come
    // from the screen and not from the list's frame.
    ui::Screen::main().setSize({320, 568});
    auto list = listOnScreen();
    list->addMessage(text, "https://a/b.png", LiveMessageType::myself);
    // Copies the pointer and not a reference into the array, so the row can still be checked after
    // another has been added.
    const auto first = list->messageArray().at(0);
    const auto frame = first->labelFrame;
    EXPECT_EQ(frame.size, ui::boundingSize(text, LiveMessage::maximumTextWidth(320)));

    // The screen turns: the row made stays as it was, a new one takes the new width.
    ui::Screen::main().setSize({568, 320});
    list->addMessage(text, "", LiveMessageType::normal);
    EXPECT_EQ(first->labelFrame, frame);
    EXPECT_EQ(first->avatarUrl, "https://a/b.png");
    EXPECT_EQ(first->type, LiveMessageType::myself);
    EXPECT_EQ(list->messageArray().at(1)->labelFrame.size, ui::boundingSize(text, LiveMessage::maximumTextWidth(568)));
}

TEST_F(AudienceListTest, TheListIsGreyBehindClearAndWithoutLinesOrIndicator) {
    auto list = listOnScreen();
    EXPECT_EQ(list->backgroundColor(), ui::Color::clear());
    // The list's grey, written with or without "#".
    EXPECT_EQ(list->tableView()->backgroundColor(), ui::Color::fromHexString("F3F5F6"));
    EXPECT_EQ(list->tableView()->backgroundColor(), initWithHex(0xF3F5F6));
    EXPECT_EQ(list->tableView()->separatorStyle(), ui::TableViewSeparatorStyle::None);
    EXPECT_FALSE(list->tableView()->showsVerticalScrollIndicator());
    EXPECT_EQ(list->tableView()->frame(), ui::Rect(0, 0, 375, 300));
}

TEST_F(AudienceListTest, LinesCarryTheirColoursAndFonts) {
    const ui::Font pingFang = ui::Font::named("PingFangSC-Regular", 12).value();
    struct Run {
        std::string text;
        std::int64_t colour;
        ui::Font font;
    };
    struct Case {
        ui::AttributedString line;
        std::vector<Run> runs;
    };
    const Case cases[] = {
        {AudienceMessageFormatter::normalLine("Ann", "hi "),
         {{"Ann", 0x999999, pingFang}, {": hi ", 0x151515, pingFang}}},
        {AudienceMessageFormatter::ownLine(" x"), {{" x", 0x151515, pingFang}}},
        {AudienceMessageFormatter::systemLine("主播结束了直播"), {{"主播结束了直播", 0x3290FE, pingFang}}},
        {AudienceMessageFormatter::textLine("t", 0x123456), {{"t", 0x123456, pingFang}}},
        {AudienceMessageFormatter::welcomeLine("Bo"), {{"欢迎Bo进入了直播间", 0x3290FE, pingFang}}},
        {AudienceMessageFormatter::kickedLine("42"), {{"用户42被踢出了房间", 0x3290FE, pingFang}}},
        {AudienceMessageFormatter::noticeLine("<b>", "", ""), {{"<b>", 0x3290FE, pingFang}}},
    };
    // Each line must split into exactly the listed runs, in order. A normal line "Ann" with "hi "
    // gives two: the name, then ": hi " with the colon on the text's side.
    for (const auto& c : cases) {
        auto runs = c.line.runs();
        ASSERT_EQ(runs.size(), c.runs.size()) << c.line.string();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(c.line.substring(runs[i].range).string(), c.runs[i].text);
            // Whole attribute sets are compared, so an attribute beyond colour and font fails the
            // test too.
            ui::TextAttributes expected;
            expected.foregroundColor = initWithHex(c.runs[i].colour);
            expected.font = c.runs[i].font;
            EXPECT_EQ(runs[i].attributes, expected) << c.runs[i].text;
        }
    }

    auto praise = AudienceMessageFormatter::praiseLine("Cy", "ic_hartL_b");
    auto runs = praise.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(praise.substring(runs[0].range).string(), "Cy");
    EXPECT_EQ(runs[0].attributes.foregroundColor, initWithHex(0xE1AF4A));
    EXPECT_EQ(runs[0].attributes.font, ui::Font::system(17));
    EXPECT_EQ(praise.substring(runs[1].range).string(), ": 我点了赞 ");
    EXPECT_EQ(runs[1].attributes.foregroundColor, ui::Color::white());
    ASSERT_TRUE(runs[2].attributes.attachment);
    // The heart is an attachment in a run of its own, 14 wide and 196 / 17, about 11.53, high.
    EXPECT_EQ(runs[2].attributes.attachment->bounds, ui::Rect(0, 0, 14, 196.0 / 17));
    ASSERT_TRUE(runs[2].attributes.attachment->image);
    EXPECT_EQ(runs[2].attributes.attachment->image->pixels(), ui::Image::named("ic_hartL_b")->pixels());
}

// Puts one row of every kind through drawing to a picture file. Only the writing and a size above
// 1000 bytes are checked, so a change in looks does not fail here; the file stays in the temporary
// folder under a fixed name and the next run overwrites it.
TEST_F(AudienceListTest, Snapshot) {
    auto list = listOnScreen(480);
    list->addMessage(AudienceMessageFormatter::welcomeLine("小明"), "live_avatar", LiveMessageType::audienceCome);
    list->addMessage(AudienceMessageFormatter::normalLine("小红", "大家好，今天的直播很精彩！"), "",
                     LiveMessageType::normal);
    list->addMessage(
        AudienceMessageFormatter::ownLine("我也来看看，这是一条比较长的消息，用来看看换行以后气泡的样子。"),
        "live_avatar", LiveMessageType::myself);
    list->addMessage(AudienceMessageFormatter::praiseLine("小刚", "ic_hartL_pink"), "", LiveMessageType::praise);
    list->addMessage(AudienceMessageFormatter::normalLine("小红", "离开了直播间 "), "", LiveMessageType::audienceLeave);
    list->addMessage(AudienceMessageFormatter::systemLine("主播结束了直播"), "", LiveMessageType::hostLeave);
    window->layoutIfNeeded();
    const auto path = std::filesystem::temp_directory_path() / "qvsite-audience-chat-list.png";
    ASSERT_TRUE(ui::writeSnapshot(*list, path.string(), 2));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
}  // namespace QVSite
