#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/ViewController.h"

namespace QVSite {

// An alert with one "确定" action that runs `completion`. Safe from any
// thread: the alert is always built and shown later on the main queue.
void popAlertWithTitle(std::shared_ptr<ui::ViewController> controller, std::string title, std::string content,
                       std::function<void()> completion = {});

// The same alert titled "失败".
void popFailedAlert(std::shared_ptr<ui::ViewController> controller, std::string message,
                    std::function<void()> action = {});

// The white navigation title of the live screens; reuses a label already in place.
void setupLiveTitleViewWithTitle(ui::ViewController& controller, const std::string& title);

}  // namespace QVSite
