/*
 * Collects actions and text fields, then builds the view in one pass and routes taps back to the
 * actions. loadView makes one button per action and passes the panel to layoutAlert or
 * layoutSheet, which place everything with a running y that ends as the panel's height. A button
 * and its action share an index, and that index is what a button's tap hands to tapAction. Actions
 * and fields therefore have to be added before the view loads, as nothing here lays them out
 * later.
 */
#include "ui/controllers/AlertController.h"

#include <cmath>
#include <limits>

#include "ui/controllers/Screen.h"
#include "ui/controls/Button.h"
#include "ui/controls/TextField.h"
#include "ui/text/Font.h"
#include "ui/views/Label.h"
#include "ui/views/ScrollView.h"
#include "ui/views/View.h"

namespace ui {

namespace {

constexpr double alertWidth = 270;
constexpr double alertPadding = 16;
constexpr double alertButtonHeight = 44;
constexpr double alertTextTop = 20;     // above the title
constexpr double alertButtonsGap = 20;  // between the text (or the last field) and the buttons
constexpr double alertFieldGap = 12;    // above each field
constexpr double alertFieldHeight = 24;
constexpr double alertScreenMargin = 20;  // kept free above and below the alert
constexpr double sheetButtonHeight = 57;
constexpr double sheetMargin = 10;
constexpr double cornerRadius = 13;

const Color actionBlue(0, 122 / 255.0, 1);
const Color destructiveRed(1, 59 / 255.0, 48 / 255.0);
const Color separatorGray(0.8, 0.8, 0.8);
const Color panelWhite(0.98, 0.98, 0.98);

// Fixes the width and leaves the height unbounded, so the measured size is the height the wrapped
// text needs. Rounding up keeps a fractional height from cutting the last line. The origin stays
// at zero; the layout methods move the label and keep this height.
std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, const Color& color, double width) {
    auto label = Label::create();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    Size size = label->sizeThatFits({width, std::numeric_limits<double>::max()});
    label->setFrame({0, 0, width, std::ceil(size.height)});
    return label;
}

void addSeparator(View& panel, Rect frame) {
    auto line = View::create(frame);
    line->setBackgroundColor(separatorGray);
    panel.addSubview(line);
}

}  // namespace

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message, Style style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
    // The presenter stays on screen under the dimmed background.
    setModalPresentationStyle(ModalPresentationStyle::Custom);
    if (title_) setTitle(*title_);
}

void AlertController::setMessage(std::optional<std::string> message) { message_ = std::move(message); }

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    // A null action is dropped here because the other methods dereference the entries of actions_
    // unchecked.
    if (action) actions_.push_back(std::move(action));
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    // Sheets ignore the request, and configure is not called for them.
    if (style_ != Style::Alert) return;
    // The width is 270 - 2 * 16 = 238; layoutAlert sets the final frame.
    auto field = TextField::create(Rect(0, 0, alertWidth - 2 * alertPadding, 24));
    field->setFont(Font::system(13));
    field->setBackgroundColor(Color::white());
    field->layer().borderWidth = 0.5;
    field->layer().borderColor = separatorGray;
    // Runs after the defaults, so it can override font and colours, and before the field joins
    // textFields_, so textFields() does not list it yet.
    if (configure) configure(*field);
    textFields_.push_back(std::move(field));
}

bool AlertController::tapAction(std::size_t index) {
    // The dismissal check stops a second tap during the animation from running a handler twice.
    if (index >= actions_.size() || !actions_[index]->isEnabled() || isBeingDismissed()) return false;
    // The closure holds its own reference to the action, so the handler can still run after the
    // dismissal even if the controller is gone by then.
    auto action = actions_[index];
    if (presentingViewController()) {
        dismiss(true, [action] { action->run(); });
    } else {
        action->run();
    }
    return true;
}

bool AlertController::tapAction(const std::string& title) {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        // The first equal title decides, even when that action is disabled and a later one has the
        // same title. An action without a title never matches, not even an empty string.
        if (actions_[i]->title() == title) return tapAction(i);
    }
    return false;
}

std::shared_ptr<Button> AlertController::makeButton(std::size_t index) {
    const auto& action = actions_[index];
    auto button = Button::create();
    std::string title = action->title().value_or("");
    button->setTitle(title);
    button->setAccessibilityLabel(title);
    bool destructive = action->style() == AlertAction::Style::Destructive;
    button->setTitleColor(destructive ? destructiveRed : actionBlue);
    double size = style_ == Style::Alert ? 17 : 20;
    button->titleLabel()->setFont(action->style() == AlertAction::Style::Cancel ? Font::boldSystem(size)
                                                                                : Font::system(size));
    // The flag is copied as it stands now; tapAction checks the action's own flag again at the
    // tap.
    button->setEnabled(action->isEnabled());
    // The controller owns its buttons, so a strong reference in the tap closure would form a cycle
    // and neither would be freed. A tap after the controller is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    button->addTarget(
        [weak, index](Control&) {
            if (auto self = std::static_pointer_cast<AlertController>(weak.lock())) self->tapAction(index);
        },
        ControlEventTouchUpInside);
    return button;
}

void AlertController::loadView() {
    Rect screen = Screen::main().bounds();
    auto root = View::create(screen);
    root->setBackgroundColor(Color(0, 0, 0, 0.4));
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Starting from an empty list keeps buttons_[i] matched to actions_[i] if the view is loaded
    // again. The layout methods index one list by positions in the other.
    buttons_.clear();
    for (std::size_t i = 0; i < actions_.size(); ++i) buttons_.push_back(makeButton(i));

    auto panel = View::create();
    panel->setBackgroundColor(panelWhite);
    panel->layer().cornerRadius = cornerRadius;
    panel->setClipsToBounds(true);
    root->addSubview(panel);
    if (style_ == Style::Alert) {
        layoutAlert(*root, *panel);
    } else {
        auto cancelPanel = View::create();
        cancelPanel->setBackgroundColor(Color::white());
        cancelPanel->layer().cornerRadius = cornerRadius;
        cancelPanel->setClipsToBounds(true);
        root->addSubview(cancelPanel);
        layoutSheet(*root, *panel, *cancelPanel);
    }
    setView(root);
}

// Places text, fields and buttons from top to bottom. The panel's frame comes last, since its
// height is the final y.
void AlertController::layoutAlert(View& root, View& panel) {
    double inner = alertWidth - 2 * alertPadding;
    // The title and message scroll inside what the screen leaves beside the fields and
    // the buttons, so that a long text never pushes the buttons off the screen.
    auto text = ScrollView::create();
    text->setClipsToBounds(true);
    double textHeight = 0;
    if (title_) {
        auto label = makeLabel(*title_, Font::boldSystem(17), Color::black(), inner);
        label->setFrame({alertPadding, textHeight, inner, label->bounds().height()});
        text->addSubview(label);
        textHeight = label->frame().maxY();
    }
    if (message_) {
        if (title_) textHeight += 4;
        auto label = makeLabel(*message_, Font::system(13), Color::black(), inner);
        label->setFrame({alertPadding, textHeight, inner, label->bounds().height()});
        text->addSubview(label);
        textHeight = label->frame().maxY();
    }
    double fieldsHeight = (alertFieldGap + alertFieldHeight) * static_cast<double>(textFields_.size());
    // Two buttons share one row and take 44; three are stacked and take 132.
    double buttonsHeight = alertButtonHeight * static_cast<double>(buttons_.size() == 2 ? 1 : buttons_.size());
    // On a screen 568 high with one field and two buttons, the text gets 568 - 40 - 20 - 20 - 36 -
    // 44 = 408.
    double room =
        root.bounds().height() - 2 * alertScreenMargin - alertTextTop - alertButtonsGap - fieldsHeight - buttonsHeight;
    // Short text takes just its own height. Many fields or buttons can make the room negative, and
    // the outer max then gives the text zero height.
    text->setFrame({0, alertTextTop, alertWidth, std::max(0.0, std::min(textHeight, room))});
    // The content keeps the full text height, so whatever exceeds the frame can be scrolled to.
    text->setContentSize({alertWidth, textHeight});
    panel.addSubview(text);
    double y = text->frame().maxY();
    for (const auto& field : textFields_) {
        y += alertFieldGap;
        field->setFrame({alertPadding, y, inner, alertFieldHeight});
        panel.addSubview(field);
        y = field->frame().maxY();
    }
    y += alertButtonsGap;

    if (buttons_.size() == 2) {
        // Two choices sit side by side, the cancel one on the left.
        std::size_t first = actions_[1]->style() == AlertAction::Style::Cancel ? 1 : 0;
        addSeparator(panel, {0, y, alertWidth, 0.5});
        buttons_[first]->setFrame({0, y, alertWidth / 2, alertButtonHeight});
        buttons_[1 - first]->setFrame({alertWidth / 2, y, alertWidth / 2, alertButtonHeight});
        panel.addSubview(buttons_[first]);
        panel.addSubview(buttons_[1 - first]);
        addSeparator(panel, {alertWidth / 2, y, 0.5, alertButtonHeight});
        y += alertButtonHeight;
    } else {
        // Stacked, with the cancel choice last.
        std::vector<std::size_t> order;
        // Two passes keep the order added within each group: Cancel, A, B gives the order 1, 2, 0.
        for (std::size_t i = 0; i < actions_.size(); ++i) {
            if (actions_[i]->style() != AlertAction::Style::Cancel) order.push_back(i);
        }
        for (std::size_t i = 0; i < actions_.size(); ++i) {
            if (actions_[i]->style() == AlertAction::Style::Cancel) order.push_back(i);
        }
        for (std::size_t i : order) {
            addSeparator(panel, {0, y, alertWidth, 0.5});
            buttons_[i]->setFrame({0, y, alertWidth, alertButtonHeight});
            panel.addSubview(buttons_[i]);
            y += alertButtonHeight;
        }
    }
    Rect b = root.bounds();
    // Here y is the whole panel height. Rounding puts the origin on whole points: a screen 320
    // wide gives x = (320 - 270) / 2 = 25.
    panel.setFrame({std::round((b.width() - alertWidth) / 2), std::round((b.height() - y) / 2), alertWidth, y});
}

// Stacks the heading and the choices in one panel and puts the cancel choice in a second panel
// below it. Heights are summed first and the panels are then placed upwards from the bottom edge.
// A screen 320 wide gives panels of 300 and text of 268.
void AlertController::layoutSheet(View& root, View& panel, View& cancelPanel) {
    Rect b = root.bounds();
    double width = b.width() - 2 * sheetMargin;
    double inner = width - 2 * alertPadding;
    double y = 0;
    if (title_ || message_) {
        // The heading has 14 above and below it; without title and message y stays 0 and the
        // buttons start at the top edge.
        y = 14;
        if (title_) {
            auto label = makeLabel(*title_, Font::boldSystem(13), Color::gray(), inner);
            label->setFrame({alertPadding, y, inner, label->bounds().height()});
            panel.addSubview(label);
            y = label->frame().maxY();
        }
        if (message_) {
            if (title_) y += 4;
            auto label = makeLabel(*message_, Font::system(13), Color::gray(), inner);
            label->setFrame({alertPadding, y, inner, label->bounds().height()});
            panel.addSubview(label);
            y = label->frame().maxY();
        }
        y += 14;
    }
    std::optional<std::size_t> cancel;
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        // Only the first cancel action gets the separate panel; a further one stays in the list
        // with the other choices.
        if (!cancel && actions_[i]->style() == AlertAction::Style::Cancel) {
            cancel = i;
            continue;
        }
        // The first button needs no line above it when there is no heading.
        if (y > 0) addSeparator(panel, {0, y, width, 0.5});
        buttons_[i]->setFrame({0, y, width, sheetButtonHeight});
        panel.addSubview(buttons_[i]);
        y += sheetButtonHeight;
    }
    // With a height of 568 the bottom is 558, the cancel panel starts at 501 and the main panel
    // ends at 493. Two choices without a heading take 114, so that panel starts at 379.
    double bottom = b.height() - sheetMargin;
    if (cancel) {
        cancelPanel.setFrame({sheetMargin, bottom - sheetButtonHeight, width, sheetButtonHeight});
        buttons_[*cancel]->setFrame({0, 0, width, sheetButtonHeight});
        cancelPanel.addSubview(buttons_[*cancel]);
        bottom = cancelPanel.frame().minY() - 8;
    } else {
        cancelPanel.setHidden(true);
    }
    panel.setFrame({sheetMargin, bottom - y, width, y});
    // With neither heading nor other choices the main panel would be empty, so only the cancel
    // panel shows.
    panel.setHidden(y <= 0);
}

}  // namespace ui
