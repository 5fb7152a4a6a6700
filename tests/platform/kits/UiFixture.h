/*
 * Supplies a controller that logs its appearance calls and a fixture that starts from a reset
 * application, screen and animation log. The main queue gets a manual clock, so transitions finish
 * when settle moves the time on, not by real waiting. Tests show a controller, act on it, settle
 * and then read the log.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dispatch/Clock.h"
#include "dispatch/MainQueue.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace kits_test {

using Log = std::vector<std::string>;

// A controller that writes its appearance calls into a shared log as "name:call".
class Recorder : public ui::ViewController {
public:
    // Recorders may share one log, whose entries then stand in call order across controllers. The
    // pointer is used without a check, so it must not be null.
    Recorder(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        log_->push_back(name_ + ":willAppear");
    }
    void viewDidAppear(bool animated) override {
        ViewController::viewDidAppear(animated);
        log_->push_back(name_ + ":didAppear");
    }
    void viewWillDisappear(bool animated) override {
        ViewController::viewWillDisappear(animated);
        log_->push_back(name_ + ":willDisappear");
    }
    void viewDidDisappear(bool animated) override {
        ViewController::viewDidDisappear(animated);
        log_->push_back(name_ + ":didDisappear");
    }

private:
    std::string name_;
    std::shared_ptr<Log> log_;
};

// A fresh application and screen, and a manual clock on the main queue.
class UiTest : public testing::Test {
protected:
    void SetUp() override {
        ui::Application::shared().reset();
        ui::Screen::main().reset();
        ui::AnimationLog::clear();
        dispatch::MainQueue::shared().setClock(clock);
    }
    void TearDown() override { ui::Application::shared().reset(); }

    // The first appearance is settled and then wiped from the log, so the log starts with what the
    // test does next. A test about the first appearance has to build its window itself.
    std::shared_ptr<ui::Window> showInWindow(std::shared_ptr<ui::ViewController> root) {
        auto window = ui::Window::create();
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        settle();
        log->clear();
        return window;
    }
    // Runs what is posted now and lets transitions finish.
    void settle() {
        // The first drain runs posted work, which may start a transition. Advancing by one second
        // makes its timed work due, and the second drain runs it, so transitions have to be
        // shorter than that second.
        dispatch::MainQueue::shared().drain();
        clock->advanceSeconds(1);
        dispatch::MainQueue::shared().drain();
    }

    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

}  // namespace kits_test
