/*
 * Runs text built by PageCallback in a screen's web view, so the engine's own parser decides
 * whether the escaping holds. One test compares evaluated literals with their originals; the other
 * reads back what an upload callback delivered to the page.
 */
#include "QVSite/Site/PageCallback.h"
#include "WebScreenTest.h"

using namespace QVSite;
using testsupport::FakeSitePages;
using webscreens::WebScreenTest;

TEST_F(WebScreenTest, EscapedTextsComeBackUnchangedFromTheEngine) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    const std::string texts[] = {
        "x');document.title='owned';('",
        "back\\slash \"double\" 'single'",
        std::string("ctl\x01\x1f\x7f\n\r\t", 9),
        "sep\xE2\x80\xA8line\xE2\x80\xA9para",
        "中文 ok",
    };
    for (const auto& text : texts) {
        auto answer = evaluate(*screen->webView(), "'" + PageCallback::escapeStringLiteral(text) + "'");
        ASSERT_TRUE(answer.result) << text;
        EXPECT_EQ(answer.result->string(), text);
    }
    // The first text would set the title to owned if its quote ended the literal, so the old title
    // shows that it stayed data.
    EXPECT_EQ(evaluateText(*screen->webView(), "document.title"), "Site page");
}

TEST_F(WebScreenTest, AnUploadCallbackHandsThePageTheAddressAsOneArgument) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    const std::string address = "https://cdn.example/a');received.push('injected');('.jpg";
    auto script = PageCallback::uploadScript(PageCallback::pictureStep, address);
    ASSERT_TRUE(script);
    evaluate(*screen->webView(), *script);
    // A second entry, injected, would appear here if the quote inside the address closed the
    // argument.
    EXPECT_EQ(evaluateText(*screen->webView(), "JSON.stringify(received)"), "[\"picture:" + address + "\"]");
}
