#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dispatch/Clock.h"
#include "support/Recorder.h"
#include "ui/controllers/ViewController.h"
#include "ui/controllers/Window.h"

namespace testsupport {

// A test of the interface. Every test starts with a fresh application, a standard
// screen, system information, keyboard and pasteboard, a manual clock on the main
// queue, and no observers or animation records left over.
class UiTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A controller logging all its lifecycle calls into `log`.
    std::shared_ptr<Recorder> recorder(const std::string& name) { return std::make_shared<Recorder>(name, log); }

    // A key window showing `root`, with the root's appearance finished and the log cleared.
    std::shared_ptr<ui::Window> showInWindow(std::shared_ptr<ui::ViewController> root);

    // Runs everything posted now and lets every transition finish.
    void settle();

    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

}  // namespace testsupport
