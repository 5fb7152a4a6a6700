// The watching screen's content pages, input field, keyboard handling and full screen.

#include <any>
#include <cmath>

#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/Audience/AudienceViewController.h"
#include "QVSite/Networking/GetSiteIdIsRemoveAd.h"
#include "foundation/Console.h"
#include "ui/controllers/Animation.h"
#include "ui/controllers/Application.h"
#include "ui/text/Font.h"
#include "ui/text/GraphemeCount.h"
#include "ui/controls/Keyboard.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Screen.h"
#include "ui/controls/TextView.h"
#include "ui/controllers/Window.h"

namespace QVSite {

namespace {

// A room's status decides the layout and the keyboard handling: a room with kLive gets the input
// field and a shorter chat page, while kEnded makes followKeyboard return at once. Any other
// status has no field on screen either, because setupInputField adds it for kLive alone.
constexpr std::int64_t kLive = 1;
constexpr std::int64_t kEnded = 2;
constexpr double windowLevelNormal = 0;
// The key window is raised to this level on entering full screen and put back to windowLevelNormal
// on leaving, so the two values must stay a pair.
constexpr double windowLevelStatusBar = 1000;
constexpr double fullScreenAnimationSeconds = 0.3;
constexpr double tabAnimationSeconds = 0.5;

// Falls back to the system font of the same size when the named font can't be found, so callers
// always get a usable font.
ui::Font pingFang(double size) { return ui::Font::named("PingFangSC-Regular", size).value_or(ui::Font::system(size)); }

// The limit is written into the text, so a change to messageLimit has to be made here as well. A
// count of 5 gives "5/100".
std::string counterText(std::size_t count) { return std::to_string(count) + "/100"; }

// One entry of a keyboard notification, when it is there with the expected type.
template <class T>
std::optional<T> userInfoValue(const foundation::Notification& notification, const char* key) {
    auto found = notification.userInfo.find(key);
    if (found == notification.userInfo.end()) return std::nullopt;
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. The stored
    // type must match exactly: a number kept as double is not found when int is asked for.
    if (const T* value = std::any_cast<T>(&found->second)) return *value;
    return std::nullopt;
}

// Both title colours are set once here; afterwards setSelected in scrollViewDidEndDecelerating is
// enough to switch a tab's look.
void styleTab(ui::Button& button) {
    button.titleLabel()->setFont(pingFang(12));
    button.setTitleColor(ui::Color::fromHexString("C6C6C6"), ui::ControlStateNormal);
    button.setTitleColor(ui::Color::fromHexString("68AEFF"), ui::ControlStateSelected);
}

}  // namespace

// Fills the area below the player with a 40-point tab bar and a scroll view holding two pages side
// by side. The player's view must already be in view(), because the content is inserted beneath
// it; that keeps the player on top when it grows to full screen.
void AudienceViewController::setupContent() {
    auto bounds = view()->bounds();
    const double top = layout.playerFrame.maxY();
    auto content = ui::View::create({0, top, bounds.size.width, bounds.size.height - top});
    view()->insertSubviewBelow(content, player()->view());

    auto tabs = ui::View::create();
    content->addSubview(tabs);
    ui::Constraints::make(tabs, [](ui::ConstraintMaker& make) {
        make.top().equalToSuperview();
        make.left().equalToSuperview();
        make.right().equalToSuperview();
        make.height().equalTo(AudienceLayout::tabBarHeight);
    });

    auto self = sharedAudience();
    for (const auto& tab : {chatButton(), introButton()}) {
        styleTab(*tab);
        // The screen holds these buttons and the buttons hold their handlers, so a strong pointer
        // in the handler would form a cycle and keep the screen alive.
        std::weak_ptr<AudienceViewController> weak = self;
        tab->addTarget(
            [weak](ui::Control& control) {
                auto screen = weak.lock();
                auto* button = dynamic_cast<ui::Button*>(&control);
                if (screen && button) screen->clickButtonsViewWithSender(*button);
            },
            ui::ControlEventTouchUpInside);
    }
    tabs->addSubview(chatButton());
    ui::Constraints::make(chatButton(), [](ui::ConstraintMaker& make) {
        make.top().equalToSuperview();
        make.left().equalTo(20);
        make.bottom().equalToSuperview();
        make.width().equalTo(AudienceLayout::tabButtonWidth);
    });
    tabs->addSubview(introButton());
    auto chat = chatButton();
    ui::Constraints::make(introButton(), [chat](ui::ConstraintMaker& make) {
        make.top().equalToSuperview();
        // The second tab hangs on the first one's right edge: the chat tab runs from 20 to 100, so
        // this one runs from 100 to 180.
        make.left().equalTo(chat, ui::LayoutAttribute::Right);
        make.bottom().equalToSuperview();
        make.width().equalTo(AudienceLayout::tabButtonWidth);
    });

    // Selects the chat tab at the start. This may run before the scroll view has its frame, since
    // the chat page's offset is 0 whatever the width. It also settles blueLineViewFrame, which is
    // applied to the line below.
    clickButtonsViewWithSender(*chatButton());

    const double screenWidth = environment().screen.bounds().size.width;
    auto separator = ui::View::create({0, AudienceLayout::tabBarHeight - 1, screenWidth, 1});
    separator->setBackgroundColor(ui::Color::fromHexString("#E9E9E9"));
    tabs->addSubview(separator);
    blueLineView()->setFrame(blueLineViewFrame);
    // Added after the separator so that it is drawn over it: the line covers 38 to 40 in the tab
    // bar, the separator 39 to 40.
    tabs->addSubview(blueLineView());

    auto pages = containerScrollView();
    pages->setFrame({0, AudienceLayout::tabBarHeight, content->bounds().size.width,
                     content->bounds().size.height - AudienceLayout::tabBarHeight});
    content->addSubview(pages);
    const ui::Size page = pages->frame().size;
    // Two page widths: offset 0 shows the chat and an offset of one width shows the introduction,
    // which is how the paging code tells them apart.
    pages->setContentSize({2 * page.width, page.height});

    auto panel = interactionVC();
    panel->setDelegate(std::static_pointer_cast<audienceInteractionDelegate>(self));
    addChildViewController(panel);
    // A live room leaves 56 points free under the chat for the input field at the bottom of the
    // screen. With a page height of 400 the chat gets 344; in other rooms it gets all 400.
    const double chatHeight = room->status == kLive ? page.height - AudienceLayout::inputBarHeight : page.height;
    panel->view()->setFrame({0, 0, page.width, chatHeight});
    pages->addSubview(panel->view());

    auto intro = ui::View::create({page.width, 0, page.width, page.height});
    pages->addSubview(intro);
    buildIntroductionPage(intro, page);
    // Must follow buildIntroductionPage, which creates the footer label that the request's reply
    // handler captures.
    checkRemoveAd();
}

void AudienceViewController::buildIntroductionPage(const std::shared_ptr<ui::View>& page, ui::Size size) {
    const double screenWidth = environment().screen.bounds().size.width;
    // Leaves 32 points under the text. On a page 400 high the text ends at 368, and the footer
    // runs from 378 to 390.
    auto text = ui::TextView::create({5, 0, screenWidth - 10, size.height - 22 - 10});
    text->setFont(pingFang(12));
    text->setTextColor(ui::Color::black());
    text->setTextAlignment(ui::TextAlignment::Left);
    text->setEditable(false);
    text->setAlwaysBounceVertical(true);
    // Both the host and its name may be absent; the line then shows the label with nothing after
    // it.
    const std::string hostName = room->host && room->host->name ? *room->host->name : "";
    text->setText("主播: " + hostName + "\n" + room->introduce.value_or(""));
    page->addSubview(text);

    footerLabel_ = ui::Label::create({0, size.height - 22, screenWidth, 12});
    footerLabel_->setFont(pingFang(12));
    footerLabel_->setTextColor(ui::Color::gray());
    footerLabel_->setTextAlignment(ui::TextAlignment::Center);
    footerLabel_->setText("托瓦曲凡提供直播技术支持");
    page->addSubview(footerLabel_);
}

void AudienceViewController::checkRemoveAd() {
    // The replies hold the footer only: a screen that has gone needs no answer.
    auto footer = footerLabel_;
    GetSiteIdIsRemoveAd::create(
        room->siteId,
        [footer](const foundation::Json& reply) {
            // The footer is visible by default and is hidden only by a true value in the reply. A
            // failed request is just printed, so the footer stays.
            if (reply["remove"].boolean()) footer->setHidden(true);
        },
        [](const std::string& failure) { foundation::Console::print("GetSiteIdIsRemoveAd" + failure); })
        ->send();
}

void AudienceViewController::setupFullScreenButton() {
    view()->addSubview(fullScreenButton());
    fullScreenButton()->setFrame(layout.fullScreenButtonFrame);
}

// Prepares the field and its counter for every room, but puts the field on screen only in a live
// one. Elsewhere it has no superview and textFieldBottomContraintGroup stays unset, which is what
// followKeyboard checks.
void AudienceViewController::setupInputField() {
    auto counter = ui::View::create({0, 0, 65, AudienceLayout::inputBarHeight});
    auto field = sendMessageTextField();
    field->setRightView(counter);
    field->setRightViewMode(ui::TextFieldViewMode::Always);
    counter->addSubview(textNumber());
    ui::Constraints::make(textNumber(), [](ui::ConstraintMaker& make) {
        make.right().equalToSuperview().offset(-10);
        make.centerY().equalToSuperview();
    });
    if (room->status != kLive) return;
    view()->addSubview(field);
    ui::Constraints::make(field, [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview();
        make.right().equalToSuperview();
        make.height().equalTo(AudienceLayout::inputBarHeight);
    });
    // The bottom edge has a group of its own so that followKeyboard can replace it without
    // disturbing the left, right and height constraints.
    textFieldBottomContraintGroup =
        ui::Constraints::make(field, [](ui::ConstraintMaker& make) { make.bottom().equalToSuperview(); });
}

// --- Tabs and paging -----------------------------------------------------------

void AudienceViewController::clickButtonsViewWithSender(ui::Button& sender) {
    hideKeyboard();
    auto pages = containerScrollView();
    // The offset is set without animation and must be in place before the next call, which works
    // out the selected tab from it rather than from the sender.
    pages->setContentOffset({&sender == chatButton().get() ? 0 : pages->frame().size.width, 0}, false);
    scrollViewDidEndDecelerating(*pages);
}

// Brings the tabs, the blue line and the input field into step with the page now showing. Taps and
// swipes both end here, so the scroll offset alone decides the state; any offset other than 0
// counts as the introduction page.
void AudienceViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    const double x = containerScrollView()->contentOffset().x;
    const bool chatPage = x == 0;
    auto selected = chatPage ? chatButton() : introButton();
    const double buttonX = selected->frame().origin.x;
    // A tab that has not been laid out yet still reports 0. The fallback of 20 equals the chat
    // tab's left inset, so the line starts under the chat tab.
    blueLineViewFrame.origin.x = buttonX == 0 ? 20 : buttonX;
    auto self = sharedAudience();
    ui::animate(tabAnimationSeconds, [self, chatPage] {
        self->sendMessageTextField()->setHidden(!chatPage);
        self->chatButton()->setSelected(chatPage);
        self->introButton()->setSelected(!chatPage);
        self->blueLineView()->setFrame(self->blueLineViewFrame);
    });
}

// --- Typing and sending --------------------------------------------------------

void AudienceViewController::textFeildValueDidChangedWithTextField(ui::TextField& field) {
    // Counts characters as the reader sees them, so an emoji built from several code points adds
    // one. Typing past the limit is not blocked here: the counter can read "101/100", and
    // sendFieldText then refuses to send.
    textNumber()->setText(counterText(ui::graphemeCount(field.text())));
}

// Only a replacement that is exactly one line break sends the text, and returning false keeps that
// break out of the field. Pasted text with a break among other characters is let through as
// ordinary input.
bool AudienceViewController::shouldChangeCharactersInRange(ui::TextField& field, ui::TextRange,
                                                           const std::string& replacement) {
    if (replacement != "\n") return true;
    sendFieldText(field);
    return false;
}

bool AudienceViewController::textFieldShouldReturn(ui::TextField& field) {
    sendFieldText(field);
    return false;
}

// Text over the limit stays in the field, with the keyboard up, so the visitor can shorten it;
// exactly 100 characters still go out. The counter is reset by hand together with the field,
// without relying on a change event from setText.
void AudienceViewController::sendFieldText(ui::TextField& field) {
    if (ui::graphemeCount(field.text()) > messageLimit) return;
    const std::string text = field.text();
    interactionVC()->sendNormalMessageWithText(text);
    hideKeyboard();
    textNumber()->setText(counterText(0));
    field.setText("");
}

// --- Keyboard ------------------------------------------------------------------

void AudienceViewController::hideKeyboard() {
    // The check keeps a call made before the view is loaded from touching view().
    if (isViewLoaded()) view()->endEditing(true);
}

void AudienceViewController::keyboardWillShow(const foundation::Notification& notification) {
    auto frame = userInfoValue<ui::Rect>(notification, ui::Keyboard::frameEndUserInfoKey);
    // The 0 never moves the field: without a frame entry, followKeyboard returns before using the
    // lift.
    followKeyboard(notification, frame ? frame->size.height : 0);
}

void AudienceViewController::keyboardWillHide(const foundation::Notification& notification) {
    followKeyboard(notification, 0);
}

// Replaces the field's bottom constraint and animates the layout that results. A lift of 0 brings
// the field back to the bottom edge, so showing and hiding the keyboard share this path.
void AudienceViewController::followKeyboard(const foundation::Notification& notification, double lift) {
    if (room->status == kEnded) return;
    // Only a live room placed the field; a keyboard elsewhere has nothing to move here.
    auto field = sendMessageTextField();
    if (!field->superview() || !textFieldBottomContraintGroup) return;
    auto frame = userInfoValue<ui::Rect>(notification, ui::Keyboard::frameEndUserInfoKey);
    auto duration = userInfoValue<double>(notification, ui::Keyboard::animationDurationUserInfoKey);
    auto curve = userInfoValue<int>(notification, ui::Keyboard::animationCurveUserInfoKey);
    // All three entries are needed, even when hiding. A negative curve is refused because the cast
    // to unsigned below would turn it into a huge option value.
    if (!frame || !duration || !curve || !std::isfinite(*duration) || *curve < 0) return;
    // Finishes any pending layout first, so that the animation below carries only the field's
    // move.
    view()->layoutIfNeeded();
    // The offset is negative because y grows downwards: a keyboard 300 high puts the field's
    // bottom 300 above the view's bottom.
    textFieldBottomContraintGroup->replace(
        [lift](ui::ConstraintMaker& make) { make.bottom().equalToSuperview().offset(-lift); });
    auto screenView = view();
    ui::animate(*duration, 0, static_cast<ui::AnimationOptions>(static_cast<unsigned>(*curve)),
                [screenView] { screenView->layoutIfNeeded(); });
}

// --- Full screen ---------------------------------------------------------------

void AudienceViewController::fullScreenSwitch() {
    // Turns the player and the parts lying over it by a quarter and enlarges them, or puts them
    // back. The frames come from layout, fixed when the screen was made, apart from the
    // full-screen player, which takes the bounds of the navigation view or, without one, of this
    // screen's view.
    hideKeyboard();
    const bool entering = !isFullScreen();
    auto navigation = navigationController();
    if (navigation) navigation->setNavigationBarHidden(entering);
    if (auto window = environment().application.keyWindow())
        window->setWindowLevel(entering ? windowLevelStatusBar : windowLevelNormal);

    auto self = sharedAudience();
    // Both directions use this one list, so a view rotated on entering is also set upright on
    // leaving. A new part over the player belongs here and needs a frame in both branches.
    auto turned = [self] {
        return std::vector<std::shared_ptr<ui::View>>{self->player()->view(),   self->headerVC()->view(),
                                                      self->fullScreenButton(), self->liveEndView(),
                                                      self->videoEndView(),     self->timeLabel()};
    };
    if (entering) {
        ui::animate(
            fullScreenAnimationSeconds,
            [self, turned, navigation] {
                for (const auto& turnedView : turned())
                    turnedView->setTransform(ui::AffineTransform::rotation(M_PI / 2));
                auto whole = navigation ? navigation->view()->bounds() : self->view()->bounds();
                self->player()->view()->setFrame(whole);
                self->headerVC()->view()->setFrame(self->layout.headerFullScreenFrame);
                self->fullScreenButton()->setFrame(self->layout.fullScreenButtonFullScreenFrame);
                // The two end views copy the frame the player has just been given, so the player's
                // frame has to be set first.
                self->liveEndView()->setFrame(self->player()->view()->frame());
                self->videoEndView()->setFrame(self->player()->view()->frame());
                self->headerVC()->livingIconView()->setHidden(true);
                self->sendMessageTextField()->setHidden(true);
                self->timeLabel()->setFrame(self->layout.timeLabelFullScreenFrame);
            },
            [self](bool) {
                // The flag changes only when the animation completes; until then isFullScreen()
                // reports the earlier state.
                self->isFullScreen_ = true;
                self->view()->layoutIfNeeded();
            });
    } else {
        ui::animate(
            fullScreenAnimationSeconds,
            [self, turned] {
                // Clears the rotation before the portrait frames from layout are applied.
                for (const auto& turnedView : turned()) turnedView->setTransform(ui::AffineTransform::identity());
                self->player()->view()->setFrame(self->layout.playerFrame);
                self->headerVC()->view()->setFrame(self->layout.headerFrame);
                self->fullScreenButton()->setFrame(self->layout.fullScreenButtonFrame);
                self->liveEndView()->setFrame(self->layout.playerFrame);
                self->videoEndView()->setFrame(self->layout.playerFrame);
                self->timeLabel()->setFrame(self->layout.timeLabelFrame);
                self->headerVC()->livingIconView()->setHidden(false);
                self->sendMessageTextField()->setHidden(false);
            },
            [self](bool) {
                self->isFullScreen_ = false;
                self->view()->layoutIfNeeded();
            });
    }
}

}  // namespace QVSite
