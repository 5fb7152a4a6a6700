/*
 * Shows one-button alerts and sets the navigation title. popFailedAlert and
 * setupLiveTitleViewWithTitle only fix one argument, the alert's title and the label's colour, and
 * pass the rest to the general functions.
 */
#include "QVSite/Chrome/ViewControllerExtensions.h"

#include "QVSite/Chrome/AppFont.h"
#include "dispatch/MainQueue.h"
#include "ui/controllers/AlertController.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationItem.h"

namespace QVSite {

void popAlertWithTitle(dispatch::MainQueue& queue, std::shared_ptr<ui::ViewController> controller, std::string title,
                       std::string content, std::function<void()> completion) {
    // The task owns the controller and the texts, so they last until the queue gets to it.
    queue.post([controller = std::move(controller), title = std::move(title), content = std::move(content),
                completion = std::move(completion)] {
        auto alert = ui::AlertController::create(title, content, ui::AlertController::Style::Alert);
        // The action takes its own copy of the completion, because the posted task may be gone by
        // the time the button is tapped. An empty completion is allowed.
        alert->addAction(ui::AlertAction::create("确定", ui::AlertAction::Style::Default, [completion](const ui::AlertAction&) {
            if (completion) completion();
        }));
        controller->present(alert, true);
    });
}

void popFailedAlert(dispatch::MainQueue& queue, std::shared_ptr<ui::ViewController> controller, std::string message,
                    std::function<void()> action) {
    popAlertWithTitle(queue, std::move(controller), "失败", std::move(message), std::move(action));
}

void setupLiveTitleViewWithTitle(ui::ViewController& controller, const std::string& title) {
    setupTitleLabel(controller, title, ui::Color::white());
}

void setupTitleLabel(ui::ViewController& controller, const std::string& title, const ui::Color& color) {
    auto& item = *controller.navigationItem();
    // The cast fails both for an empty title view and for one that is not a label; in either case
    // a new label takes its place.
    if (auto label = std::dynamic_pointer_cast<ui::Label>(item.titleView())) {
        label->setText(title);
        label->setTextColor(color);
        label->sizeToFit();
        return;
    }
    auto label = ui::Label::create(ui::Rect(0, 0, 0, 14));
    label->setText(title);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(color);
    label->setFont(appFont(17));
    // Comes after the text and the font, which decide the fitted size.
    label->sizeToFit();
    item.setTitleView(label);
}

}  // namespace QVSite
