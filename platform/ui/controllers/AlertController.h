#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/controllers/AlertAction.h"
#include "ui/controllers/ViewController.h"

namespace ui {

class Button;
class Label;
class TextField;

// A message with a title and choices, shown as a centred alert or as a sheet
// rising from the bottom. Present it like any controller; choosing an action
// dismisses the alert and then runs the action's handler.
class AlertController : public ViewController {
public:
    enum class Style { ActionSheet, Alert };

    AlertController(std::optional<std::string> title, std::optional<std::string> message, Style style);
    static std::shared_ptr<AlertController> create(std::optional<std::string> title, std::optional<std::string> message,
                                                   Style style = Style::Alert) {
        return std::make_shared<AlertController>(std::move(title), std::move(message), style);
    }

    std::string className() const override { return "AlertController"; }

    const std::optional<std::string>& alertTitle() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    Style preferredStyle() const { return style_; }

    // In the order added; that is the order of tapAction's index.
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }

    // Alerts only; `configure` runs on the new field at once.
    void addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

    // Chooses an action as a tap on its button does: when presented, dismisses
    // (animated) and runs the handler after the dismissal; when not presented,
    // runs the handler at once. False for an unknown or disabled action, or
    // while the alert is already being dismissed.
    bool tapAction(std::size_t index);
    bool tapAction(const std::string& title);

    // The buttons of the actions, in the order of actions(); empty until the view loads.
    const std::vector<std::shared_ptr<Button>>& actionButtons() const { return buttons_; }

    void loadView() override;

private:
    void layoutAlert(View& root, View& panel);
    void layoutSheet(View& root, View& panel, View& cancelPanel);
    std::shared_ptr<Button> makeButton(std::size_t index);

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    Style style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace ui
