/*
 * Shows the form a host fills in before going live: a title, an introduction, their counters and
 * the button that sends both texts and opens the broadcast screen. An edit first passes
 * shouldChangeTextInRange, which may refuse or shorten it, and then textViewDidChange, which
 * brings placeholders, counter and field height up to date. Both tell the fields apart by
 * comparing addresses with titleTextView, so any other text view is treated as the introduction.
 * The navigation bar is see-through while the form is shown and gets its default look back when
 * the form goes.
 */
#include "QVSite/Host/HostIntroController.h"

#include <algorithm>

#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/Host/HostViewController.h"
#include "QVSite/Chrome/NavigationBarHelpers.h"
#include "QVSite/Networking/SetUpRoomSceneConfigRequest.h"
#include "QVSite/Chrome/ViewControllerExtensions.h"
#include "ui/controllers/Animation.h"
#include "ui/text/Font.h"
#include "ui/text/GraphemeCount.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Screen.h"
#include "ui/text/TextUtf16.h"

namespace QVSite {

namespace {

// Where the named font is missing, the system font of the same size takes its place, so texts
// always have a font.
ui::Font pingFang(double size) { return ui::Font::named("PingFangSC-Regular", size).value_or(ui::Font::system(size)); }

std::shared_ptr<ui::TextView> makeTextView() {
    auto textView = ui::TextView::create();
    textView->setBackgroundColor(ui::Color::clear());
    textView->setTextColor(ui::Color::white());
    textView->setFont(pingFang(14));
    textView->setEditable(true);
    textView->setScrollEnabled(true);
    textView->layer().shadowColor = ui::Color(0, 0, 0, 0.5);
    textView->layer().shadowOffset = {0, 0.5};
    return textView;
}

std::shared_ptr<ui::View> makeUnderline() {
    auto line = ui::View::create();
    line->setBackgroundColor(initWithHex(0xFFFFFF, 1));
    line->setAlpha(0.4);
    return line;
}

}  // namespace

// The text views are made here and not on first use, because other methods read them without a
// check. Their delegate is set only in setupViews, since an object under construction cannot hand
// out a shared pointer to itself.
HostIntroController::HostIntroController(std::string siteID, std::string streamName, std::shared_ptr<LiveUser> user,
                                         std::shared_ptr<LiveRoom> room)
    : siteID(std::move(siteID)),
      streamName(std::move(streamName)),
      user(std::move(user)),
      room(std::move(room)),
      titleTextView(makeTextView()),
      introTextView(makeTextView()) {}

std::shared_ptr<ui::Label> HostIntroController::makeLabel(const std::string& text, double size) const {
    auto label = ui::Label::create();
    label->setText(text);
    label->setFont(pingFang(size));
    label->setTextColor(ui::Color::white());
    label->setAlpha(0.6);
    return label;
}

// The start text stands until the first edit. Its 30 is written out here and again in
// textViewDidChange, while the check uses titleLimit, so a new limit means changing all three.
std::shared_ptr<ui::Label> HostIntroController::titleTextNumber() {
    if (!titleTextNumber_) {
        titleTextNumber_ = makeLabel("0/30", 12);
        titleTextNumber_->setShadowColor(ui::Color(0, 0, 0, 0.5));
        titleTextNumber_->setShadowOffset({0, 0.5});
    }
    return titleTextNumber_;
}

std::shared_ptr<ui::Label> HostIntroController::introTextNumber() {
    if (!introTextNumber_) introTextNumber_ = makeLabel("0/500", 12);
    return introTextNumber_;
}

// The hint is a label of its own laid over the field; textViewDidChange hides it while the field
// has text and shows it again when the field is emptied.
std::shared_ptr<ui::Label> HostIntroController::placeHolderlabel1() {
    if (!placeHolderlabel1_) placeHolderlabel1_ = makeLabel("请输入直播标题", 14);
    return placeHolderlabel1_;
}

std::shared_ptr<ui::Label> HostIntroController::placeHolderlabel2() {
    if (!placeHolderlabel2_) placeHolderlabel2_ = makeLabel("请输入内容介绍", 14);
    return placeHolderlabel2_;
}

std::shared_ptr<ui::Button> HostIntroController::beginLiveButton() {
    if (!beginLiveButton_) {
        auto button = ui::Button::create();
        // Images are used instead of a background colour because they can differ by state, which
        // gives the darker blue while the button is pressed.
        button->setBackgroundImage(colorGenerateImage(initWithHex(0x68AEFF)), ui::ControlStateNormal);
        button->setBackgroundImage(colorGenerateImage(initWithHex(0x3290FE)), ui::ControlStateHighlighted);
        button->setTitle("开始直播", ui::ControlStateNormal);
        button->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
        // The form owns the button and the button owns its handler, so a strong pointer here would
        // keep the form alive for good.
        std::weak_ptr<HostIntroController> weak = sharedForm();
        button->addTarget(
            [weak](ui::Control&) {
                if (auto self = weak.lock()) self->beginLive();
            },
            ui::ControlEventTouchUpInside);
        // Half the height gives round ends, provided the height constraint in setupViews also uses
        // buttonHeight. The mask is needed because the background images would otherwise keep
        // their square corners.
        button->layer().cornerRadius = buttonHeight / 2;
        button->layer().masksToBounds = true;
        button->layer().shadowColor = initWithHex(0x68AEFF, 0.4);
        button->layer().shadowOffset = {0, 3};
        beginLiveButton_ = button;
    }
    return beginLiveButton_;
}

void HostIntroController::viewDidLoad() {
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    setupLiveTitleViewWithTitle(*this, "发起直播");
    setupBackButton(*this);
    setupViews();
}

// The picture is chosen in steps: the user's avatar, then the bundled image, then a plain dark
// grey. A null user is allowed and goes straight to the bundled image.
std::shared_ptr<ui::View> HostIntroController::makeBlurredBackground() const {
    auto source = user && user->avatar ? user->avatar : ui::Image::named("live_avatar");
    auto imageView = ui::ImageView::create();
    if (source)
        imageView->setImage(source->gaussianBlur(5));
    else
        imageView->setBackgroundColor(initWithHex(0x333333));  // keeps the white texts readable
    // The picture fills the whole screen without being stretched; whatever sticks out is clipped.
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    return imageView;
}

// The background goes in first so that it stays behind everything. From the title downwards each
// view hangs on the one above, so a field that grows pushes the rest of the form down.
void HostIntroController::setupViews() {
    auto root = view();
    auto background = makeBlurredBackground();
    root->addSubview(background);
    ui::Constraints::make(background, [](ui::ConstraintMaker& make) { make.edges().equalToSuperview(); });

    auto titleLine = makeUnderline();
    auto introLine = makeUnderline();
    auto self = sharedForm();
    titleTextView->setDelegate(self);
    introTextView->setDelegate(self);

    // The order is also the stacking order: the hints come last and so lie over the text views.
    for (const std::shared_ptr<ui::View>& subview : std::initializer_list<std::shared_ptr<ui::View>>{
             titleTextView, titleLine, titleTextNumber(), introTextView, introLine, introTextNumber(),
             beginLiveButton(), placeHolderlabel1(), placeHolderlabel2()})
        root->addSubview(subview);

    ui::Constraints::make(titleTextView, [](ui::ConstraintMaker& make) {
        // The two margins of 27.5 make up the 55 that textViewDidChange takes off the screen
        // width; change them together, or the measured height will not fit the real width.
        make.left().equalToSuperview().offset(27.5);
        make.right().equalToSuperview().offset(-27.5);
        make.top().equalToSuperview().offset(97);
    });
    // The height sits in a constraint group of its own, so it can be replaced later without
    // touching the position.
    titleTextViewHeightConstrian = ui::Constraints::make(
        titleTextView, [](ui::ConstraintMaker& make) { make.height().equalTo(textViewStartHeight); });
    ui::Constraints::make(titleLine, [&](ui::ConstraintMaker& make) {
        make.left().equalTo(titleTextView, ui::LayoutAttribute::Left);
        make.right().equalTo(titleTextView, ui::LayoutAttribute::Right);
        make.top().equalTo(titleTextView, ui::LayoutAttribute::Bottom);
        make.height().equalTo(1);
    });
    ui::Constraints::make(titleTextNumber(), [&](ui::ConstraintMaker& make) {
        make.right().equalTo(titleLine, ui::LayoutAttribute::Right);
        make.top().equalTo(titleLine, ui::LayoutAttribute::Bottom).offset(4);
    });
    // The gap of 46.5 leaves room for the title's counter, which hangs 4 below the line.
    ui::Constraints::make(introTextView, [&](ui::ConstraintMaker& make) {
        make.left().equalTo(titleLine, ui::LayoutAttribute::Left);
        make.right().equalTo(titleLine, ui::LayoutAttribute::Right);
        make.top().equalTo(titleLine, ui::LayoutAttribute::Bottom).offset(46.5);
    });
    introTextViewHeightConstrian = ui::Constraints::make(
        introTextView, [](ui::ConstraintMaker& make) { make.height().equalTo(textViewStartHeight); });
    ui::Constraints::make(introLine, [&](ui::ConstraintMaker& make) {
        make.left().equalTo(introTextView, ui::LayoutAttribute::Left);
        make.right().equalTo(introTextView, ui::LayoutAttribute::Right);
        make.top().equalTo(introTextView, ui::LayoutAttribute::Bottom);
        make.height().equalTo(1);
    });
    ui::Constraints::make(introTextNumber(), [&](ui::ConstraintMaker& make) {
        make.right().equalTo(introLine, ui::LayoutAttribute::Right);
        make.top().equalTo(introLine, ui::LayoutAttribute::Bottom).offset(4);
    });
    ui::Constraints::make(beginLiveButton(), [&](ui::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.top().equalTo(introTextView, ui::LayoutAttribute::Bottom).offset(42);
        make.width().equalTo(220);
        make.height().equalTo(buttonHeight);
    });
    // The hints hang on the underlines, 8 above them, and so move along when a field changes
    // height.
    ui::Constraints::make(placeHolderlabel1(), [&](ui::ConstraintMaker& make) {
        make.left().equalTo(titleLine, ui::LayoutAttribute::Left).offset(4);
        make.bottom().equalTo(titleLine, ui::LayoutAttribute::Top).offset(-8);
    });
    ui::Constraints::make(placeHolderlabel2(), [&](ui::ConstraintMaker& make) {
        make.left().equalTo(introLine, ui::LayoutAttribute::Left).offset(4);
        make.bottom().equalTo(introLine, ui::LayoutAttribute::Top).offset(-8);
    });
}

// Both hints are refreshed whichever field changed. Besides running on edits, this is called by
// shouldChangeTextInRange after it has set a shortened text itself.
void HostIntroController::textViewDidChange(ui::TextView& textView) {
    placeHolderlabel1()->setHidden(!titleTextView->text().empty());
    placeHolderlabel2()->setHidden(!introTextView->text().empty());
    // Counts characters as the reader sees them: an emoji made of two UTF-16 units adds 1.
    auto count = ui::graphemeCount(textView.text());
    // On a screen 375 wide the text is measured at 320. The huge height sets no practical bound,
    // so the result is the full height the text needs.
    double width = environment().screen.bounds().size.width - 55;
    double fitting = textView.sizeThatFits({width, 1e9}).height;

    bool isTitle = &textView == titleTextView.get();
    // A text that needs 70 gets 55 as a title but its full 70 as an introduction; one that needs
    // 90 gets 75 there.
    double cap = isTitle ? 55 : 75;
    auto& group = isTitle ? titleTextViewHeightConstrian : introTextViewHeightConstrian;
    if (fitting != textView.frame().size.height) {
        double height = std::min(fitting, cap);
        auto target = isTitle ? titleTextView : introTextView;
        // The old height has to go when the new one comes, as two fixed heights on one view would
        // conflict. The other branch covers a call made before setupViews has created the group.
        if (group)
            group->replace([height](ui::ConstraintMaker& make) { make.height().equalTo(height); });
        else
            group =
                ui::Constraints::make(target, [height](ui::ConstraintMaker& make) { make.height().equalTo(height); });
        textView.setContentOffset({0, 0}, false);
        auto root = view();
        // Laying out inside the animation is what makes the new height, and everything below the
        // field, slide instead of jump.
        ui::animate(0.1, [root] { root->layoutIfNeeded(); });
    }
    if (isTitle)
        titleTextNumber()->setText(std::to_string(count) + "/30");
    else
        introTextNumber()->setText(std::to_string(count) + "/500");
}

// Cuts the text to at most the given number of UTF-16 units without splitting a pair. "a😀" has 3
// units; cut to 2 it would end in the first half of the emoji, which is removed, leaving "a". The
// result can therefore be one unit shorter than asked. The check for empty covers a limit of 0,
// where back() would be invalid.
std::string HostIntroController::prefixUtf16(const std::string& text, std::size_t units) {
    auto utf16 = ui::toUtf16(text);
    if (utf16.size() <= units) return text;
    utf16.resize(units);
    if (!utf16.empty() && utf16.back() >= 0xD800 && utf16.back() <= 0xDBFF) utf16.pop_back();
    return ui::toUtf8(utf16);
}

// Returning true lets the text view make the edit itself; false means it is refused or has already
// been made here.
bool HostIntroController::shouldChangeTextInRange(ui::TextView& textView, ui::TextRange range,
                                                  const std::string& replacement) {
    bool isTitle = &textView == titleTextView.get();
    std::size_t limit = isTitle ? titleLimit : introLimit;
    // The title is judged by where the edit starts, the introduction by where the replaced range
    // ends. With a limit of 30, a title edit at 29 goes on and one at 30 is refused; with 500, a
    // range ending at 500 goes on and one ending at 501 is refused.
    if (isTitle ? range.location > limit - 1 : range.end() > limit) return false;
    auto n = ui::graphemeCount(replacement);
    // With a limit of 30, two characters put in at 28 make 30 and pass; five make 33 and go on to
    // the cut.
    if (range.location + n <= limit) return true;
    // A paste past the limit is cut to fit, at the end of the text.
    textView.setText(prefixUtf16(textView.text() + replacement, limit));
    // The text was set by code, so counter, hints and height are refreshed by hand. The false that
    // follows keeps the view from inserting the replacement a second time.
    textViewDidChange(textView);
    return false;
}

// The name wins if set; otherwise the phone number without its first 7 characters is used, so
// "01234567890" gives 主播7890的直播活动. The min keeps substr from throwing on a shorter number, which
// adds nothing, and a user with neither gets 主播的直播活动.
std::string HostIntroController::defaultTitle(const LiveUser& user) {
    std::string who;
    if (user.name)
        who = *user.name;
    else if (user.phone)
        who = ui::toUtf8(ui::toUtf16(*user.phone).substr(std::min<std::size_t>(7, ui::utf16Length(*user.phone))));
    return "主播" + who + "的直播活动";
}

void HostIntroController::beginLive() {
    hideKeyboard();
    // While a request is under way, further taps only close the keyboard.
    if (beginning_) return;
    // The default stands in only for an empty title and needs a user; without one the empty title
    // is sent.
    std::string title = titleTextView->text().empty() && user ? defaultTitle(*user) : titleTextView->text();
    std::string introduce = introTextView->text();
    // Set before sending, so that an answer arriving at once can clear it; set afterwards, it
    // would stay on and block the button.
    beginning_ = true;
    auto self = sharedForm();
    // The handlers hold the form until the answer comes. The title is captured by value, so the
    // broadcast screen shows the one that was sent even if the field is edited meanwhile. A
    // failure only clears the flag, which leaves the texts in place for another try.
    SetUpRoomSceneConfigRequest::create(
        siteID, streamName, title, introduce,
        [self, title](const foundation::Json&) {
            self->beginning_ = false;
            auto navigation = self->navigationController();
            // A form that has left its navigation stack in the meantime opens no broadcast screen.
            if (!navigation) return;
            navigation->pushViewController(
                self->handOn(HostViewController::create(self->room, self->user, self->siteID, self->streamName, title)),
                true);
        },
        [self](const std::string&) { self->beginning_ = false; })
        ->send();
}

// Ending the editing on the root view covers both fields, whichever has the keyboard.
void HostIntroController::hideKeyboard() { view()->endEditing(true); }

// Clear images are set because null would bring back the bar's default look and cover the blurred
// picture. A form shown without a navigation controller skips this.
void HostIntroController::viewWillAppear(bool animated) {
    AppViewController::viewWillAppear(animated);
    hideKeyboard();
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setBackgroundImage(ui::Image::fromColor(ui::Color::clear()));
        bar->setShadowImage(ui::Image::fromColor(ui::Color::clear()));
    }
}

// The bar belongs to the navigation controller and is shared by its screens, so without this reset
// the next screen would inherit the see-through look.
void HostIntroController::viewWillDisappear(bool animated) {
    AppViewController::viewWillDisappear(animated);
    hideKeyboard();
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setBackgroundImage(nullptr);
        bar->setShadowImage(nullptr);
    }
}

// A touch that reaches the form itself closes the keyboard, and is then passed on so that the base
// class still sees it.
void HostIntroController::touchesBegan(const ui::TouchSet& touches) {
    hideKeyboard();
    AppViewController::touchesBegan(touches);
}

}  // namespace QVSite
