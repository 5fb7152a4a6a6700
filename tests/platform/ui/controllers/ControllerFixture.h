#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dispatch/Clock.h"
#include "dispatch/MainQueue.h"
#include "foundation/NotificationCenter.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/Screen.h"
#include "ui/SystemInfo.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace controllertest {

using Log = std::vector<std::string>;

// A controller that writes its lifecycle calls into a shared log as "name:call".
class Recorder : public ui::ViewController {
public:
    Recorder(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}

    std::string className() const override { return "Recorder"; }
    void viewDidLoad() override { log_->push_back(name_ + ":load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ":willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ":didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ":willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ":didDisappear"); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::shared_ptr<Log> log_;
};

// Every test starts with a fresh application, a standard screen, a manual
// clock on the main queue and no observers or animation records left over.
class ControllerTest : public testing::Test {
protected:
    void SetUp() override {
        ui::Application::shared().reset();
        ui::Screen::main().reset();
        ui::SystemInfo::reset();
        ui::Keyboard::shared().reset();
        ui::Pasteboard::general().clear();
        ui::AnimationLog::clear();
        foundation::NotificationCenter::defaultCenter().removeAllObservers();
        dispatch::MainQueue::shared().setClock(clock);
    }
    void TearDown() override {
        if (auto first = ui::View::currentFirstResponder()) first->resignFirstResponder();
        foundation::NotificationCenter::defaultCenter().removeAllObservers();
        ui::Application::shared().reset();
    }

    std::shared_ptr<Recorder> recorder(const std::string& name) { return std::make_shared<Recorder>(name, log); }

    // A key window showing `root`, with the root's appearance finished and the log cleared.
    std::shared_ptr<ui::Window> showInWindow(std::shared_ptr<ui::ViewController> root) {
        auto window = ui::Window::create();
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        settle();
        log->clear();
        return window;
    }

    // Runs everything posted now and lets every transition finish.
    void settle() {
        dispatch::MainQueue::shared().drain();
        clock->advanceSeconds(1);
        dispatch::MainQueue::shared().drain();
    }

    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

}  // namespace controllertest
