#pragma once

#include <memory>
#include <string>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "ui/controls/Button.h"
#include "ui/views/Constraints.h"
#include "ui/views/Label.h"
#include "ui/controls/TextView.h"

namespace QVSite {

// The form between creating a broadcast and going live: a title (at most 30 characters)
// and an introduction (at most 500) over a blurred copy of the host's avatar. "开始直播"
// stores both with the platform and, once it has accepted them, pushes the broadcast screen.
class HostIntroController : public AppViewController, public ui::TextViewDelegate {
public:
    static constexpr double buttonHeight = 52;
    static constexpr double textViewStartHeight = 36;
    static constexpr std::size_t titleLimit = 30;
    static constexpr std::size_t introLimit = 500;

    HostIntroController(std::string siteID, std::string streamName, std::shared_ptr<LiveUser> user,
                        std::shared_ptr<LiveRoom> room);
    static std::shared_ptr<HostIntroController> create(std::string siteID, std::string streamName,
                                                       std::shared_ptr<LiveUser> user, std::shared_ptr<LiveRoom> room) {
        return std::make_shared<HostIntroController>(std::move(siteID), std::move(streamName), std::move(user),
                                                     std::move(room));
    }

    std::string className() const override { return "HostIntroController"; }

    // Fields.
    std::string siteID;
    std::string streamName;
    std::shared_ptr<LiveUser> user;
    std::shared_ptr<LiveRoom> room;
    std::shared_ptr<ui::TextView> titleTextView;
    std::shared_ptr<ui::TextView> introTextView;
    std::shared_ptr<ui::ConstraintGroup> titleTextViewHeightConstrian;
    std::shared_ptr<ui::ConstraintGroup> introTextViewHeightConstrian;

    // Built on first use.
    std::shared_ptr<ui::Label> titleTextNumber();
    std::shared_ptr<ui::Label> introTextNumber();
    std::shared_ptr<ui::Button> beginLiveButton();
    std::shared_ptr<ui::Label> placeHolderlabel1();
    std::shared_ptr<ui::Label> placeHolderlabel2();

    void viewDidLoad() override;
    virtual void setupViews();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void touchesBegan(const ui::TouchSet& touches) override;
    virtual void beginLive();
    void hideKeyboard();

    // ui::TextViewDelegate
    void textViewDidChange(ui::TextView& textView) override;
    bool shouldChangeTextInRange(ui::TextView& textView, ui::TextRange range, const std::string& replacement) override;

    // The title sent for an empty title field.
    static std::string defaultTitle(const LiveUser& user);
    // The first `units` UTF-16 units of the text, one fewer rather than half a surrogate pair.
    static std::string prefixUtf16(const std::string& text, std::size_t units);
    // Whether a scene request is on its way; taps on the button wait for its answer.
    bool isBeginning() const { return beginning_; }

private:
    std::shared_ptr<ui::View> makeBlurredBackground() const;
    std::shared_ptr<ui::Label> makeLabel(const std::string& text, double size) const;
    std::shared_ptr<HostIntroController> sharedForm() {
        return std::static_pointer_cast<HostIntroController>(shared_from_this());
    }

    std::shared_ptr<ui::Label> titleTextNumber_;
    std::shared_ptr<ui::Label> introTextNumber_;
    std::shared_ptr<ui::Button> beginLiveButton_;
    std::shared_ptr<ui::Label> placeHolderlabel1_;
    std::shared_ptr<ui::Label> placeHolderlabel2_;
    bool beginning_ = false;
};

}  // namespace QVSite
