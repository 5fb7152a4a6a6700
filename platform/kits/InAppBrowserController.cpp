/*
 * Builds a screen for one web address: a bar with the host and a button that dismisses it, and the
 * address as text below. Both create() overloads go through the same check before constructing, so
 * the constructor can use the host as the title without looking at it again. The views are made
 * only when the view is loaded, which is why doneButton() loads it before returning the button.
 */
#include "kits/InAppBrowserController.h"

#include "ui/controls/Button.h"
#include "ui/text/Font.h"
#include "ui/views/Label.h"
#include "ui/controllers/Screen.h"
#include "ui/views/View.h"

namespace kits {

namespace {
constexpr double kBarHeight = 64;  // status bar and navigation bar
constexpr double kStatusBarHeight = 20;
}  // namespace

std::shared_ptr<InAppBrowserController> InAppBrowserController::create(std::string_view url) {
    auto parsed = foundation::Url::parse(url);
    return parsed ? create(*parsed) : nullptr;
}

std::shared_ptr<InAppBrowserController> InAppBrowserController::create(const foundation::Url& url) {
    if (!url.isHttp() || url.host().empty()) return nullptr;
    // make_shared needs a public constructor, so the Token argument is what points callers to
    // create() and its check.
    return std::make_shared<InAppBrowserController>(Token{}, url);
}

InAppBrowserController::InAppBrowserController(Token, foundation::Url url) : url_(std::move(url)) {
    // Reads the member, because the parameter has already been moved from.
    setTitle(url_.host());
}

std::shared_ptr<ui::Button> InAppBrowserController::doneButton() {
    loadViewIfNeeded();
    return doneButton_;
}

void InAppBrowserController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    const double width = bounds.size.width;
    auto root = ui::View::create(bounds);
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizesSubviews(true);

    auto bar = ui::View::create({0, 0, width, kBarHeight});
    bar->setBackgroundColor(ui::Color::fromRGB(0xF7F7F7));
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    root->addSubview(bar);

    auto separator = ui::View::create({0, kBarHeight - 0.5, width, 0.5});
    separator->setBackgroundColor(ui::Color::fromRGB(0xC8C7CC));
    separator->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    bar->addSubview(separator);

    // 70 points stay free on both sides, so the text is centred on the bar and clear of the
    // button, which ends at 8 + 60 = 68.
    auto titleLabel = ui::Label::create({70, kStatusBarHeight, width - 140, kBarHeight - kStatusBarHeight});
    titleLabel->setText(title());
    titleLabel->setFont(ui::Font::boldSystem(17));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    bar->addSubview(titleLabel);

    doneButton_ = ui::Button::create({8, kStatusBarHeight, 60, kBarHeight - kStatusBarHeight});
    doneButton_->setTitle(std::string(kDoneTitle));
    doneButton_->setTitleColor(ui::Color::fromRGB(0x007AFF));
    doneButton_->titleLabel()->setFont(ui::Font::boldSystem(17));
    // The controller owns the button and the button keeps this handler; a strong reference here
    // would close a cycle and neither would be released.
    std::weak_ptr<ViewController> weak = weak_from_this();
    doneButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<InAppBrowserController>(weak.lock())) self->done();
        },
        ui::ControlEventTouchUpInside);
    bar->addSubview(doneButton_);

    // Where the page would be: the address, so that a snapshot shows what was opened.
    auto address = ui::Label::create({16, kBarHeight + 16, width - 32, 60});
    address->setText(url_.absoluteString());
    address->setFont(ui::Font::system(13));
    address->setTextColor(ui::Color::gray());
    address->setNumberOfLines(0);
    address->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    root->addSubview(address);

    setView(root);
}

void InAppBrowserController::done() { dismiss(true); }

}  // namespace kits
