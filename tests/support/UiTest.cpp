/*
 * Resets the process-wide interface singletons around each test, to keep state from carrying over,
 * and replaces waiting with a manual clock that the main queue runs on.
 */
#include "support/UiTest.h"

#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "ui/controllers/Animation.h"
#include "ui/controllers/Application.h"
#include "ui/controls/Keyboard.h"
#include "ui/controls/Pasteboard.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/SystemInfo.h"
#include "ui/views/View.h"

namespace testsupport {

void UiTest::SetUp() {
    ui::Application::shared().reset();
    ui::Screen::main().reset();
    ui::SystemInfo::reset();
    ui::Keyboard::shared().reset();
    ui::Pasteboard::general().clear();
    ui::AnimationLog::clear();
    foundation::NotificationCenter::defaultCenter().removeAllObservers();
    dispatch::MainQueue::shared().setClock(clock);
}

void UiTest::TearDown() {
    // Resigning comes before the observers are dropped and the application is reset, while both
    // are still in place.
    if (auto first = ui::View::currentFirstResponder()) first->resignFirstResponder();
    foundation::NotificationCenter::defaultCenter().removeAllObservers();
    ui::Application::shared().reset();
}

std::shared_ptr<ui::Window> UiTest::showInWindow(std::shared_ptr<ui::ViewController> root) {
    auto window = ui::Window::create();
    window->setRootViewController(std::move(root));
    window->makeKeyAndVisible();
    settle();
    log->clear();
    return window;
}

void UiTest::settle() {
    dispatch::MainQueue::shared().drain();
    // Work that the first drain schedules up to a second ahead falls due here, and the second
    // drain runs it.
    clock->advanceSeconds(1);
    dispatch::MainQueue::shared().drain();
}

}  // namespace testsupport
