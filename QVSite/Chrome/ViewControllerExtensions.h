#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/graphics/Color.h"
#include "ui/controllers/ViewController.h"

namespace dispatch {
class MainQueue;
}

namespace QVSite {

// An alert with one "确定" action that runs `completion`. Safe from any
// thread: the alert is always built and shown later on `queue`, the main queue.
void popAlertWithTitle(dispatch::MainQueue& queue, std::shared_ptr<ui::ViewController> controller, std::string title,
                       std::string content, std::function<void()> completion = {});

// The same alert titled "失败".
void popFailedAlert(dispatch::MainQueue& queue, std::shared_ptr<ui::ViewController> controller, std::string message,
                    std::function<void()> action = {});

// The white navigation title of the live screens; reuses a label already in place.
void setupLiveTitleViewWithTitle(ui::ViewController& controller, const std::string& title);

// A navigation title label in the given colour. A label already in place
// keeps its font and takes the new text and colour; a new one uses the app's
// font at 17 points. Either is sized to fit.
void setupTitleLabel(ui::ViewController& controller, const std::string& title, const ui::Color& color);

}  // namespace QVSite
