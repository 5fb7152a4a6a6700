#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/Url.h"
#include "ui/controllers/ViewController.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace kits {

// The system's in-app browser screen for one web address: a bar with the host as
// title and a "完成" button that dismisses it. It keeps the address for whoever
// shows it; it loads nothing itself and offers the page no bridge to the app.
class InAppBrowserController : public ui::ViewController {
public:
    static constexpr const char* kDoneTitle = "完成";

    // Null unless `url` is an absolute http or https address with a host.
    static std::shared_ptr<InAppBrowserController> create(std::string_view url);
    static std::shared_ptr<InAppBrowserController> create(const foundation::Url& url);

    std::string className() const override { return "InAppBrowserController"; }
    const foundation::Url& url() const { return url_; }

    // The bar's button; loads the view.
    std::shared_ptr<ui::Button> doneButton();

    void loadView() override;

    // Use create(): the address must have been checked.
    struct Token {};
    InAppBrowserController(Token, foundation::Url url);

private:
    void done();

    foundation::Url url_;
    std::shared_ptr<ui::Button> doneButton_;
};

}  // namespace kits
