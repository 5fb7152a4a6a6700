/*
 * Fills the header band over a live video according to room_->status and updates it from network
 * replies. viewDidLoad places the audience strip and the badge, adds the host view for a live room
 * or the date and viewer total for an ended one, then asks for the host's profile. The accessors
 * build their views on demand, so a reply can write to a view that was never placed. Profile data
 * goes into the LiveUser shared with the host view, which is then told to redraw. Two flags keep
 * member-list requests from overlapping.
 */
#include "QVSite/Live/Header/LiveHeaderViewController.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Live/Header/AvatarAddress.h"
#include "QVSite/Live/Header/LiveAudienceListView.h"
#include "QVSite/Live/Header/LiveHostView.h"
#include "QVSite/Live/ViewerCount.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Networking/GetLiveEndInfo.h"
#include "QVSite/Networking/GetMemberListRequest.h"
#include "QVSite/Networking/UserInfoRequest.h"
#include "foundation/Console.h"
#include "foundation/Dates.h"
#include "foundation/Url.h"
#include "kits/ImageCache.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"

namespace QVSite {

namespace {

// Compared with room_->status. Any value other than these two gets the narrow badge without a
// title, and neither the host view nor the date and total.
constexpr long kLive = 1;
constexpr long kEnded = 2;
constexpr double kStripWidthPerId = 40;

// If the named font cannot be had, the system font of the same size takes its place, so the layout
// can count on the size either way.
std::shared_ptr<ui::Label> headerLabel(double size) {
    auto label = ui::Label::create();
    label->setFont(ui::Font::named("PingFangSC-Regular", size).value_or(ui::Font::system(size)));
    label->setTextColor(ui::Color::white());
    return label;
}

}  // namespace

std::shared_ptr<LiveHeaderViewController> LiveHeaderViewController::create(std::shared_ptr<LiveRoom> room) {
    return std::make_shared<LiveHeaderViewController>(std::move(room));
}

LiveHeaderViewController::LiveHeaderViewController(std::shared_ptr<LiveRoom> room) : room_(std::move(room)) {}

// The view is given room_->host once, when it is built. Later changes must therefore be made
// inside that LiveUser, as showHostProfile does; putting another object into room_->host would not
// reach a view that already exists.
const std::shared_ptr<LiveHostView>& LiveHeaderViewController::hostView() {
    if (!hostView_) hostView_ = LiveHostView::create(room_->host);
    return hostView_;
}

const std::shared_ptr<LiveAudienceListView>& LiveHeaderViewController::audienceList() {
    if (!audienceList_) audienceList_ = LiveAudienceListView::create(environment().images);
    return audienceList_;
}

const std::shared_ptr<ui::View>& LiveHeaderViewController::livingIconView() {
    if (!livingIconView_) {
        livingIconView_ = ui::View::create();
        livingIconView_->layer().cornerRadius = 10;
        livingIconView_->setClipsToBounds(true);
        livingIconView_->layer().borderColor = ui::Color::white();
        livingIconView_->layer().borderWidth = 1;
        livingIconView_->setBackgroundColor(ui::Color::black().withAlpha(0.2));
    }
    return livingIconView_;
}

const std::shared_ptr<ui::Label>& LiveHeaderViewController::titleLabel() {
    if (!titleLabel_) titleLabel_ = headerLabel(10);
    return titleLabel_;
}

const std::shared_ptr<ui::Label>& LiveHeaderViewController::dateLabel() {
    if (!dateLabel_) dateLabel_ = headerLabel(12);
    return dateLabel_;
}

const std::shared_ptr<ui::Label>& LiveHeaderViewController::countLabel() {
    if (!countLabel_) countLabel_ = headerLabel(12);
    return countLabel_;
}

void LiveHeaderViewController::viewDidLoad() {
    AppViewController::viewDidLoad();
    auto root = view();

    auto strip = audienceList();
    root->addSubview(strip);
    ui::Constraints::make(strip, [](ui::ConstraintMaker& make) {
        make.top().equalToSuperview().offset(10);
        make.right().equalToSuperview();
    });
    // The width sits in a group of its own so that updatCollectionViewWidth can replace it without
    // touching the strip's position. It starts at 40 points, the room for one avatar.
    audienceListViewWidthConstrain_ =
        ui::Constraints::make(strip, [](ui::ConstraintMaker& make) { make.width().equalTo(kStripWidthPerId); });

    // A live badge has to hold an icon beside its title, hence 60 points; the replay badge holds
    // centred text only.
    const double badgeWidth = room_->status == kLive ? 60 : 50;
    auto badge = livingIconView();
    root->addSubview(badge);
    ui::Constraints::make(badge, [badgeWidth](ui::ConstraintMaker& make) {
        make.top().equalToSuperview().offset(10);
        make.right().equalToSuperview().offset(-10);
        make.width().equalTo(badgeWidth);
        make.height().equalTo(20);
    });

    if (room_->status == kLive) {
        layOutLiveBadge();
        auto host = hostView();
        root->addSubview(host);
        ui::Constraints::make(host, [](ui::ConstraintMaker& make) {
            make.left().equalToSuperview().offset(10);
            make.top().equalToSuperview().offset(10);
        });
    } else if (room_->status == kEnded) {
        layOutEndedRoom();
    }
    // Runs for every status. When the room is not live, showHostProfile still creates the host
    // view through its accessor, but that view is not added to the band.
    requestHostProfile();
}

// The insets are worked out for the 60 x 20 badge. The icon takes 7 to 19 across and 6 to 14 down,
// so it is 12 x 8; the title starts 3 points further on, at 22, and ends at 53, which leaves it 31
// x 10 points. A longer title or a larger font needs a new badge size in viewDidLoad too.
void LiveHeaderViewController::layOutLiveBadge() {
    auto badge = livingIconView();
    auto icon = ui::ImageView::create();
    icon->setImage(ui::Image::named("play-voice-stop"));
    icon->setContentMode(ui::ContentMode::ScaleToFill);
    auto title = titleLabel();
    title->setText("直播中");
    badge->addSubview(icon);
    badge->addSubview(title);
    ui::Constraints::make(icon, [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview().offset(7);
        make.top().equalToSuperview().offset(6);
        make.bottom().equalToSuperview().offset(-6);
        make.width().equalTo(12);
    });
    ui::Constraints::make(title, [icon](ui::ConstraintMaker& make) {
        make.left().equalTo(icon, ui::LayoutAttribute::Right).offset(3);
        make.right().equalToSuperview().offset(-7);
        make.top().equalToSuperview().offset(5);
        make.bottom().equalToSuperview().offset(-5);
    });
}

void LiveHeaderViewController::layOutEndedRoom() {
    auto root = view();
    auto title = titleLabel();
    title->setText("回放");
    livingIconView()->addSubview(title);
    ui::Constraints::make(title, [](ui::ConstraintMaker& make) { make.center().equalToSuperview(); });

    auto date = dateLabel();
    root->addSubview(date);
    ui::Constraints::make(date, [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview().offset(10);
        make.top().equalToSuperview().offset(10);
    });
    auto count = countLabel();
    root->addSubview(count);
    // The count hangs from the date's left and bottom edges, so moving the date moves both, and
    // the date must already be in the root view here.
    ui::Constraints::make(count, [date](ui::ConstraintMaker& make) {
        make.left().equalTo(date, ui::LayoutAttribute::Left);
        make.top().equalTo(date, ui::LayoutAttribute::Bottom);
    });
    // A room without a creation time keeps a date label with no text set; the viewer total is
    // requested all the same.
    if (room_->createdAt) {
        date->setText(foundation::Dates::localDateString(static_cast<double>(*room_->createdAt), "yyyy.MM.dd"));
    }
    requestViewerTotal();
}

void LiveHeaderViewController::requestViewerTotal() {
    // The reply handler holds a shared pointer, so the header stays alive for as long as the
    // request keeps that handler. loadMemberList holds a weak one instead.
    auto self = std::static_pointer_cast<LiveHeaderViewController>(shared_from_this());
    GetLiveEndInfo::create(
        room_->siteId, room_->streamName,
        [self](const foundation::Json& reply) {
            foundation::Console::print(reply.dump());
            self->countLabel()->setText(viewersBesidesHost(reply["memberCount"].integer()) + "人观看");
        },
        [](const std::string& text) { foundation::Console::print("GetLiveEndInfo" + text); })
        ->send();
}

// Like requestViewerTotal, this keeps the header alive through its handler. The failure handler is
// null, so no code of this class runs when the request fails, and the host view goes on showing
// what it had.
void LiveHeaderViewController::requestHostProfile() {
    auto self = std::static_pointer_cast<LiveHeaderViewController>(shared_from_this());
    std::make_shared<UserInfoRequest>(
        net::HttpMethod::GET, userProfileURL(room_->host->ID), Networking::Request::Headers{}, std::nullopt,
        std::nullopt, [self](const foundation::Json& reply) { self->showHostProfile(reply); }, nullptr)
        ->send();
}

void LiveHeaderViewController::showHostProfile(const foundation::Json& reply) {
    auto host = room_->host;
    host->name = reply["nick"].string();
    // The name is shown at once rather than after the picture, which may come later or not at all.
    hostView()->reloadData();
    auto address = avatarAddress(reply["avatar"]["tiny"]);
    // Without an address the host keeps the avatar and avatarURL it already had.
    if (!address) return;
    host->avatarURL = foundation::Url::parse(*address);
    auto self = std::static_pointer_cast<LiveHeaderViewController>(shared_from_this());
    // The host is captured along with the header so that the picture lands in the same LiveUser
    // whose profile was asked for, even if room_->host has been replaced by then.
    environment().images.fetch(*address, [self, host](std::shared_ptr<ui::Image> picture) {
        host->avatar = std::move(picture);
        self->hostView()->reloadData();
    });
}

void LiveHeaderViewController::updatCollectionViewWidth() {
    const auto& strip = audienceList();
    // Three ids give 40 * 3 = 120 points, and an empty list gives a width of 0.
    const double width = kStripWidthPerId * static_cast<double>(strip->audienceArray.size());
    auto replace = [width](ui::ConstraintMaker& make) { make.width().equalTo(width); };
    if (audienceListViewWidthConstrain_) {
        audienceListViewWidthConstrain_->replace(replace);
    } else {
        audienceListViewWidthConstrain_ = ui::Constraints::make(strip, replace);
    }
    // The new width first, so that the reload lays out every avatar of the list at once.
    if (auto root = strip->superview()) root->layoutIfNeeded();
    strip->collectionView()->reloadData();
    strip->collectionView()->layoutIfNeeded();
}

void LiveHeaderViewController::loadMemberList() {
    if (memberListInFlight_) {
        // However many calls arrive while a request is out, they set the same flag: five calls in
        // a row send one request now and one after its answer.
        memberListPending_ = true;
        return;
    }
    memberListInFlight_ = true;
    // Only a weak pointer goes into the handlers, so a slow member list does not keep a closed
    // header alive. A reply that arrives after the header is gone is dropped.
    std::weak_ptr<LiveHeaderViewController> weak =
        std::static_pointer_cast<LiveHeaderViewController>(shared_from_this());
    GetMemberListRequest::create(
        room_->roomID, room_->siteId,
        [weak](const foundation::Json& reply) {
            if (auto self = weak.lock()) {
                // The count is shown before memberListAnswered, which may send the next request.
                self->handleMemberList(reply);
                self->memberListAnswered();
            }
        },
        [weak](const std::string& text) {
            // Logged before the weak pointer is checked, so a failure is printed even when the
            // header no longer exists.
            logMemberListFailure(text);
            if (auto self = weak.lock()) self->memberListAnswered();
        })
        ->send();
}

// Has to run after success and failure alike. If one path left it out, memberListInFlight_ would
// stay true and every later loadMemberList would only set the pending flag.
void LiveHeaderViewController::memberListAnswered() {
    memberListInFlight_ = false;
    // The in-flight flag is cleared first, because loadMemberList would otherwise just mark itself
    // pending again. The exchange resets the pending flag before the call, so one burst leads to
    // one follow-up and not an endless chain.
    if (std::exchange(memberListPending_, false)) loadMemberList();
}

void LiveHeaderViewController::handleMemberList(const foundation::Json& json) {
    auto items = json.array();
    // The reply counts only if every item is a string: ["a","b","c"] gives 3, while ["a",5] gives
    // 0, not 1. An empty array passes the test and also gives 0.
    const bool allText = std::all_of(items.begin(), items.end(), [](const auto& item) { return item.isString(); });
    const auto members = allText ? static_cast<std::int64_t>(items.size()) : 0;
    auto label = hostView()->countLabel();
    label->setText("观看人数 " + viewersBesidesHost(members) + "人");
    foundation::Console::print("观看人数 " + label->text());
}

void logMemberListFailure(const std::string& text) { foundation::Console::print("拉取观众列表" + text); }

}  // namespace QVSite
