/*
 * Carries the title, style, enabled flag and callback of one choice. Title, style and handler are
 * given at construction, while the enabled flag has a setter. AlertController reads the flag when
 * it builds a button and again when a tap arrives.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// One choice of an alert or action sheet.
class AlertAction {
public:
    enum class Style { Default, Cancel, Destructive };
    using Handler = std::function<void(const AlertAction&)>;

    AlertAction(std::optional<std::string> title, Style style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    static std::shared_ptr<AlertAction> create(std::optional<std::string> title, Style style = Style::Default,
                                               Handler handler = {}) {
        return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
    }

    const std::optional<std::string>& title() const { return title_; }
    Style style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Runs the handler, if any.
    void run() const {
        // Calling an empty std::function throws, so a choice without a handler is skipped.
        if (handler_) handler_(*this);
    }

private:
    std::optional<std::string> title_;
    Style style_;
    Handler handler_;
    bool enabled_ = true;
};

}  // namespace ui
