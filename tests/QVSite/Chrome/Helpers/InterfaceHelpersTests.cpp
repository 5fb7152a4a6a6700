/*
 * Tests the small interface helpers: colours from numbers, clearing subviews, alerts, the live
 * title, toasts, finding the main window, and file sizes. Tests that need windows, the main queue
 * or timing use the shared UI fixture, where queued work is run by settling and time moves only as
 * the test advances its clock. The plain tests call a helper and check its result directly. The
 * size tests work on real files in a temporary folder that is removed afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/Chrome/FileSize.h"
#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Chrome/ViewControllerExtensions.h"
#include "QVSite/Chrome/ViewExtensions.h"
#include "QVSite/Chrome/WindowExtensions.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "support/UiTest.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/ViewController.h"
#include "ui/controllers/Window.h"
#include "ui/views/Label.h"
#include "ui/views/ScrollView.h"

using namespace QVSite;
namespace fs = std::filesystem;

namespace {

using HelpersTest = testsupport::UiTest;

// A folder of its own for each object: the process id keeps parallel runs apart, and the object's
// address keeps objects within one run apart.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("qv-size-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    TempDir() { fs::create_directories(path); }
    ~TempDir() {
        // The error code overloads report failure without throwing, which a destructor must not
        // do. Access is restored first, because a test may have changed the folder's permissions.
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    void write(const fs::path& rel, std::size_t bytes) {
        fs::create_directories((path / rel).parent_path());
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and has its full size when write returns.
        std::ofstream(path / rel) << std::string(bytes, 'x');
    }
};

}  // namespace

TEST(ColorExtensionsTest, HexNumbersReadAsRGBWithHigherBitsIgnored) {
    // Two digits for each part: 1D is 29, AD is 173 and EA is 234. Alpha is not read from the
    // number; it is 1 unless given separately.
    auto c = initWithHex(0x1DADEA);
    EXPECT_DOUBLE_EQ(c.red, 29 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 173 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 234 / 255.0);
    EXPECT_DOUBLE_EQ(c.alpha, 1.0);
    EXPECT_EQ(initWithHex(0x7F001DADEALL), c);
    // All bits of -1 are set, so its lowest 24 give white.
    EXPECT_EQ(initWithHex(-1), initWithHex(0xFFFFFF));
    EXPECT_DOUBLE_EQ(initWithHex(0x333333, 0.3).alpha, 0.3);

    auto image = colorGenerateImage(initWithHex(0xFF0000));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (ui::Size{1, 1}));
    EXPECT_EQ(image->pixelAt(0, 0).rgba8(), ui::Color(1, 0, 0, 1).rgba8());
}

TEST(ViewExtensionsTest, ClearSubviewsRemovesOnlyWhatTheTestPicks) {
    auto parent = ui::View::create(ui::Rect(0, 0, 100, 100));
    for (int tag = 1; tag <= 4; ++tag) {
        auto child = ui::View::create();
        child->setTag(tag);
        parent->addSubview(child);
    }
    clearSubviews(*parent, [](ui::View&) { return false; });
    EXPECT_EQ(parent->subviews().size(), 4u);
    clearSubviews(*parent, [](ui::View& v) { return v.tag() % 2 == 0; });
    ASSERT_EQ(parent->subviews().size(), 2u);
    EXPECT_EQ(parent->subviews()[0]->tag(), 1);
    EXPECT_EQ(parent->subviews()[1]->tag(), 3);
    // The two views left are neighbours, so a loop that skipped one after each removal would leave
    // a view behind.
    clearSubviews(*parent, [](ui::View&) { return true; });
    EXPECT_TRUE(parent->subviews().empty());
}

TEST_F(HelpersTest, AlertFromABackgroundThreadIsShownOnTheMainQueueAndRunsItsCompletion) {
    auto screen = std::make_shared<ui::ViewController>();
    auto window = showInWindow(screen);
    int completions = 0;
    // The join blocks the test's own thread, which is also the one that runs the main queue. The
    // helper therefore has to queue its work and return; waiting for the alert to appear would
    // hang here.
    std::thread([&] {
        popAlertWithTitle(dispatch::MainQueue::shared(), screen, "标题", "内容", [&] { ++completions; });
    }).join();
    EXPECT_FALSE(screen->presentedViewController());  // nothing until the main queue runs

    settle();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "标题");
    EXPECT_EQ(alert->message(), "内容");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "确定");

    alert->tapAction(0);
    // The completion and the dismissal are checked after the queue has run again, and the count
    // shows that the completion ran once, not twice.
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(HelpersTest, FailedAlertWithoutActionJustCloses) {
    auto screen = std::make_shared<ui::ViewController>();
    auto window = showInWindow(screen);
    popFailedAlert(dispatch::MainQueue::shared(), screen, "网络错误");
    settle();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "失败");
    EXPECT_EQ(alert->message(), "网络错误");
    alert->tapAction(0);
    settle();
    EXPECT_FALSE(screen->presentedViewController());
}

TEST(LiveTitleViewTest, SecondCallReusesTheLabelAndChangesOnlyTextAndColour) {
    ui::ViewController screen;
    setupLiveTitleViewWithTitle(screen, "直播");
    auto label = std::dynamic_pointer_cast<ui::Label>(screen.navigationItem()->titleView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "直播");
    EXPECT_EQ(label->textColor(), ui::Color::white());
    EXPECT_EQ(label->font().pointSize(), 17);
    EXPECT_GT(label->frame().width(), 0);
    const double shortWidth = label->frame().width();

    // Colour and font are both changed by hand to tell them apart: the second call must put the
    // colour back to white but leave the font at 12.
    label->setTextColor(ui::Color::black());
    label->setFont(appFont(12));
    setupLiveTitleViewWithTitle(screen, "直播间的标题");
    EXPECT_EQ(screen.navigationItem()->titleView(), label);
    EXPECT_EQ(label->text(), "直播间的标题");
    EXPECT_EQ(label->textColor(), ui::Color::white());
    EXPECT_EQ(label->font().pointSize(), 12);  // the font stays as it was
    // A new width shows that the label is fitted again to the longer title and does not keep its
    // first frame.
    EXPECT_NE(label->frame().width(), shortWidth);
}

TEST_F(HelpersTest, MainWindowIsTheKeyWindowElseTheFirstElseNone) {
    auto& application = ui::Application::shared();
    EXPECT_FALSE(mainWindow(application));
    showTextInWindow(application, "无窗口");  // nothing to show it on, and no failure

    auto first = ui::Window::create();
    first->makeKeyAndVisible();
    auto second = ui::Window::create();
    second->makeKeyAndVisible();
    // The window made key last wins over the one that was made first.
    EXPECT_EQ(mainWindow(application), second);
    second.reset();  // the key window goes away: the first window is left
    EXPECT_EQ(mainWindow(application), first);
}

TEST_F(HelpersTest, ToastLetsTouchesThroughAndHidesAfterTwoSeconds) {
    auto screen = std::make_shared<ui::ViewController>();
    auto scroll = ui::ScrollView::create(ui::Rect(0, 0, 375, 667));
    screen->view()->addSubview(scroll);
    auto window = showInWindow(screen);

    showTextInWindow(ui::Application::shared(), "已复制");
    // Holding the toast here keeps it alive after it leaves the window, so its missing superview
    // can still be checked at the end.
    auto hud = ui::ProgressHUD::HUDForView(window);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->mode(), ui::ProgressHUD::Mode::Text);
    EXPECT_EQ(hud->label()->text(), "已复制");
    window->layoutIfNeeded();
    EXPECT_TRUE(ui::Probe(window).findByText("已复制")) << "the toast's text is not shown";
    EXPECT_EQ(window->hitTest({187, 333}), scroll);  // the screen below still takes touches

    // Just before the two seconds are up the toast must still be there. The next step adds the
    // last 0.1 and the fade, after which it must be gone.
    clock->advanceSeconds(1.9);
    EXPECT_EQ(hud->superview(), window);
    clock->advanceSeconds(0.1 + ui::ProgressHUD::fadeDuration);
    EXPECT_FALSE(hud->superview());
}

TEST(FileSizeTest, FilesAndFoldersAtEveryDepth) {
    TempDir dir;
    EXPECT_EQ(fileSizeAtPath((dir.path / "missing").string()), 0u);
    EXPECT_EQ(fileSizeAtPath(dir.path.string()), 0u);  // empty folder

    dir.write("a.mp4", 10);
    dir.write("b.mp4", 20);
    EXPECT_EQ(fileSizeAtPath((dir.path / "a.mp4").string()), 10u);
    EXPECT_EQ(fileSizeAtPath(dir.path.string()), 30u);

    dir.write("sub/c.mp4", 5);
    struct stat sub {};
    ASSERT_EQ(::lstat((dir.path / "sub").c_str(), &sub), 0);
    // The files add up to 10 + 20 + 5 = 35. A subfolder also counts with its own entry size, which
    // depends on the file system and so is read with lstat, while the folder asked about adds
    // nothing for itself.
    EXPECT_EQ(fileSizeAtPath(dir.path.string()), 35u + static_cast<std::uint64_t>(sub.st_size));
}

TEST(FileSizeTest, AFolderThatCannotBeListedCountsAsEmptyWithOneErrorLine) {
    TempDir dir;
    dir.write("locked/a.mp4", 10);
    // Without read permission the folder can still be entered but not listed.
    fs::permissions(dir.path / "locked", fs::perms::owner_write | fs::perms::owner_exec);
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::others_exec);

    // Root reads every folder, so the check runs as an unprivileged user when needed.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child can't report through the test framework of its parent, so it answers by exit
    // status. It leaves with _exit, which skips destructors, so the temporary folder stays for the
    // parent to remove.
    if (child == 0) {
        if (::geteuid() == 0) {
            ::chown(dir.path.c_str(), 65534, 65534);
            ::chown((dir.path / "locked").c_str(), 65534, 65534);
            // The group has to change first, since a process that has given up root may no longer
            // change it. Status 3 tells a failure here from a failed check, which gives 1.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        }
        foundation::Console::Capture capture;
        auto size = fileSizeAtPath((dir.path / "locked").string());
        int errors = 0;
        // Finding the text at position 0 is a prefix test, and each line that passes adds one.
        for (auto& line : capture.lines()) errors += line.rfind("error :", 0) == 0;
        ::_exit(size == 0 && errors == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, so this must hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
