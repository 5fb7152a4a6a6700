#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/controllers/ViewController.h"

namespace testsupport {

using Log = std::vector<std::string>;

// A controller that writes its lifecycle calls into a shared log as "name:call"
// ("a:load", "a:willAppear", "a:didAppear", "a:willDisappear", "a:didDisappear").
class Recorder : public ui::ViewController {
public:
    // Which calls go into the log: all of them, or the appearance calls without the load.
    enum class Calls { Lifecycle, Appearance };

    Recorder(std::string name, std::shared_ptr<Log> log, Calls calls = Calls::Lifecycle);

    std::string className() const override { return "Recorder"; }
    const std::string& name() const { return name_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void write(const char* call) { log_->push_back(name_ + ":" + call); }

    std::string name_;
    std::shared_ptr<Log> log_;
    Calls calls_;
};

}  // namespace testsupport
