/*
 * Drives the live room screen, from loading the list to starting, opening and deleting broadcasts.
 * A load replaces rooms, which the data source methods read whenever the list reloads; profile and
 * scene lookups then fill in the same room objects. Starting a broadcast is a chain of two
 * requests, stream then chat room, ending in the broadcast form. Loading and the create chain each
 * hold one busy count from start to finish, so each way out of them must call unlock once. Code
 * that needs sharedLiveController works only while a shared pointer owns the controller.
 */
#include "QVSite/Live/List/QVLiveController.h"

#include <algorithm>
#include <regex>

#include "QVSite/Live/ConsoleMasking.h"
#include "QVSite/Live/List/CheckLivePermission.h"
#include "QVSite/Live/LiveProfile.h"
#include "QVSite/Chrome/NavigationBarHelpers.h"
#include "QVSite/Networking/CommunityURL.h"
#include "QVSite/Networking/CreateChatRoomRequest.h"
#include "QVSite/Networking/CreateStreamRequest.h"
#include "QVSite/Networking/DeleteVideoRequest.h"
#include "QVSite/Networking/GetRoomListRequest.h"
#include "QVSite/Networking/GetRoomSceneConfigRequest.h"
#include "QVSite/Networking/UserInfoRequest.h"
#include "QVSite/Services/PluginService.h"
#include "QVSite/Chrome/ViewControllerExtensions.h"
#include "foundation/Console.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"
#include "ui/views/Constraints.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"

namespace QVSite {

namespace {

// Used both as the size asked of the server and as the cap on the records taken from its reply.
constexpr std::int64_t pageSize = 20;
constexpr char failedText[] = "操作失败";

// A stream name goes into addresses, file names and chat room names.
bool isValidStreamName(const std::string& name) {
    // Built once and reused. regex_match must cover the whole name, so "room_1-a" passes, while an
    // empty name, "a/b" or 129 letters fail.
    static const std::regex pattern("[A-Za-z0-9_-]{1,128}");
    return std::regex_match(name, pattern);
}

}  // namespace

// Inside the parentheses siteID and userID mean the parameters, which hide the member of the same
// name; the member siteID is what gets initialised.
QVLiveController::QVLiveController(std::string siteID, std::string userID)
    : siteID(std::move(siteID)), user(LiveUser::create(std::move(userID))) {}

// --- Set-up -------------------------------------------------------------------

void QVLiveController::viewDidLoad() {
    // The list is added before the button, so the button lies above the cards.
    AppViewController::viewDidLoad();
    setupLiveBar();
    setupCollectionView();
    setupCreateStreamButton();
}

void QVLiveController::viewWillAppear(bool animated) { AppViewController::viewWillAppear(animated); }

void QVLiveController::setupLiveBar() {
    setupBackButton(*this);
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setBarTintColor(ui::Color::fromHexString("#68AEFF"));
    }
    setupLiveTitleViewWithTitle(*this, "曲凡直播");
}

void QVLiveController::popViewController() { dismissViewController(); }

// Built on first use, because the frame and the card width come from the view's bounds. The width
// leaves out the 12 point inset on both sides: a 375 point view gives 351 point cards.
const std::shared_ptr<LiveRoomCollectionView>& QVLiveController::collectionView() {
    if (!collectionView_) {
        auto bounds = view()->bounds();
        ui::CollectionViewFlowLayout layout;
        layout.scrollDirection = ui::ScrollDirection::Vertical;
        layout.sectionInset = {12, 12, 12, 12};
        layout.minimumLineSpacing = 12;
        layout.minimumInteritemSpacing = 12;
        layout.itemSize = {bounds.width() - 12 - 12, 99};
        collectionView_ = LiveRoomCollectionView::create({0, 0, bounds.width(), bounds.height()}, layout);
    }
    return collectionView_;
}

void QVLiveController::setupCollectionView() {
    auto list = collectionView();
    auto self = sharedLiveController();
    list->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
    list->setDelegate(std::shared_ptr<ui::CollectionViewDelegate>(self));
    list->setAlwaysBounceVertical(true);
    // As the platform does for a screen's scroll view under a translucent bar:
    // the content starts below the status and navigation bars.
    auto navigation = navigationController();
    if (navigation && !navigation->isNavigationBarHidden() && navigation->navigationBar()->isTranslucent()) {
        double top = 20 + ui::NavigationBar::barHeight;
        list->setContentInset({top, 0, 0, 0});
        // The negative offset matches the inset, so the first card starts just below the bars
        // instead of underneath them.
        list->setContentOffset({0, -top});
    }
    // The header must be stored before any load can finish, because both outcomes of getRoomList
    // call endRefreshing on it.
    refreshHeader_ = kits::RefreshHeader::create(self, &QVLiveController::getRoomList);
    refreshHeader_->attachTo(list);
    view()->addSubview(list);
    refreshHeader_->beginRefreshing();
}

const std::shared_ptr<ui::Button>& QVLiveController::createStreamButton() {
    if (!createStreamButton_) {
        createStreamButton_ = ui::Button::create();
        createStreamButton_->setImage(ui::Image::named("begin_live"), ui::ControlStateNormal);
        createStreamButton_->setAccessibilityLabel("发起直播");
        // Hidden until the permission check in setupCreateStreamButton answers yes; a refusal, or
        // no answer, leaves it so.
        createStreamButton_->setHidden(true);
        createStreamButton_->addTarget(sharedLiveController(), &QVLiveController::createNewStream,
                                       ui::ControlEventTouchUpInside);
    }
    return createStreamButton_;
}

void QVLiveController::setupCreateStreamButton() {
    auto button = createStreamButton();
    view()->addSubview(button);
    ui::Constraints::make(button, [button](ui::ConstraintMaker& make) {
        make.width().equalTo(70);
        make.height().equalTo(button, ui::LayoutAttribute::Width);
        make.centerX().equalToSuperview();
        make.bottom().equalTo(-15);
    });
    // The token and the permission answer may both arrive after the screen has closed. Each
    // callback therefore locks the weak pointer afresh and does nothing if the controller is gone.
    std::weak_ptr<QVLiveController> weak = sharedLiveController();
    pluginService().withAccessToken([weak](const std::string& token) {
        auto self = weak.lock();
        if (!self) return;
        checkLivePermission(self->environment().images, token, self, [weak](bool allowed, const std::string&) {
            if (auto screen = weak.lock()) screen->createStreamButton()->setHidden(!allowed);
        });
    });
}

// --- The busy state -----------------------------------------------------------

void QVLiveController::lock() {
    // Requests may overlap, so this counts instead of setting a flag: after two calls the first
    // unlock brings the count to 1 and changes nothing, and the second frees the screen.
    ++busyCount_;
    environment().application.setNetworkActivityIndicatorVisible(true);
    // viewIfLoaded is used so that marking the screen busy does not itself create the view.
    if (auto root = viewIfLoaded()) root->setUserInteractionEnabled(false);
    if (auto navigation = navigationController()) navigation->navigationBar()->setUserInteractionEnabled(false);
}

void QVLiveController::unlock() {
    // The count stops at zero. If a surplus call could take it to -1, two later locks would reach
    // only 1, and the first of them to finish would free the screen too early.
    if (busyCount_ > 0) --busyCount_;
    if (busyCount_ > 0) return;
    environment().application.setNetworkActivityIndicatorVisible(false);
    if (auto root = viewIfLoaded()) root->setUserInteractionEnabled(true);
    if (auto navigation = navigationController()) navigation->navigationBar()->setUserInteractionEnabled(true);
}

// --- Loading ------------------------------------------------------------------

void QVLiveController::getRoomList() {
    // The count is given back by handleRoomList on success and by the error handler on failure.
    // The error path leaves rooms untouched, so the earlier list stays on show.
    lock();
    auto self = sharedLiveController();
    auto request = GetRoomListRequest::create(
        siteID, 0, pageSize, [self](const foundation::Json& reply) { self->handleRoomList(reply); },
        [self](const std::string& text) {
            self->unlock();
            popFailedAlert(self->environment().mainQueue, self, text);
            self->refreshHeader_->endRefreshing();
        });
    request->send();
}

void QVLiveController::handleRoomList(const foundation::Json& reply) {
    std::vector<std::shared_ptr<LiveRoom>> loaded;
    for (const auto& record : reply.array()) {
        // The cap applies before the filter below, so a page can come out shorter: 25 records are
        // cut to 20, and if two of those are the member's own live rooms, 18 are shown.
        if (loaded.size() == static_cast<std::size_t>(pageSize)) break;
        loaded.push_back(LiveRoom::create(record));
    }
    // The member's own live rooms are not listed: the member cannot watch them.
    std::erase_if(loaded, [this](const std::shared_ptr<LiveRoom>& room) {
        return room->host->ID == user->ID && room->status == 1;
    });
    // Replaced before reloadData, because numberOfItems and cellForItem answer from rooms.
    rooms = std::move(loaded);
    unlock();
    refreshHeader_->endRefreshing();
    collectionView()->reloadData();
    if (rooms.empty()) return;
    // The cards are already up at this point, with the default picture and whatever title
    // liveTitle can form. The lookups add the details afterwards and hold no busy count, so the
    // list can be used meanwhile.
    for (const auto& room : rooms) lookUp(room);
    collectionView()->reloadData();
    collectionView()->layoutIfNeeded();
}

// Sends two independent requests for one room. Their answers are written into the LiveRoom and
// host objects that rooms points to, so a card picks them up the next time setRoom runs on it.
void QVLiveController::lookUp(const std::shared_ptr<LiveRoom>& room) {
    std::weak_ptr<QVLiveController> weak = sharedLiveController();
    auto host = room->host;
    auto profile = std::make_shared<UserInfoRequest>(
        net::HttpMethod::GET, userProfileURL(host->ID), std::nullopt, std::nullopt, std::nullopt,
        [&images = environment().images, host, weak](const foundation::Json& reply) {
            host->name = reply["nick"].string();
            host->avatarURL = LiveProfile::avatarAddress(reply, "mid");
            // The list reloads once the picture fetch reports back, which shows the nickname and
            // the avatar together.
            LiveProfile::fetchAvatar(images, host, [weak] {
                if (auto self = weak.lock()) self->collectionView()->reloadData();
            });
        },
        nullptr);
    profile->send();
    auto scene = GetRoomSceneConfigRequest::create(
        siteID, room->streamName,
        [room](const foundation::Json& reply) {
            room->sceneName = reply["sceneName"].string();
            room->introduce = reply["introduce"].string();
        },
        [](const std::string&) {});
    scene->send();
}

// --- The create chain ---------------------------------------------------------

void QVLiveController::createNewStream() {
    foundation::Console::print("creating");
    // This one count covers the whole chain. It is returned either after the form has been shown
    // or by failChain, whichever step fails.
    lock();
    auto self = sharedLiveController();
    auto request = CreateStreamRequest::create(
        siteID,
        [self](const foundation::Json& reply) {
            auto pushURL = reply["pushUrl"].string();
            auto pullURL = reply["RTMPPullUrl"].string();
            auto streamName = reply["streamName"].string();
            foundation::Console::print("pushURL++++++++++++" + maskedAddress(pushURL));
            foundation::Console::print("pullURL++++++++++++" + maskedAddress(pullURL));
            // Checked before the name is used any further: with no push address or an unfit name
            // the chain stops here and no chat room is requested.
            if (pushURL.empty() || !isValidStreamName(streamName)) {
                self->failChain("create live failed", failedText);
                return;
            }
            self->createChatRoom(streamName, [self, pushURL, pullURL, streamName](const std::string& roomId) {
                auto room = LiveRoom::create(roomId, self->user, self->siteID, pullURL, streamName, 1, pushURL,
                                             std::nullopt, std::nullopt, std::nullopt, 0, 0);
                // The form goes up while the count is still held, and only then is the screen
                // freed.
                self->showBroadcastForm(room);
                self->unlock();
            });
        },
        [self](const std::string& text) { self->failChain("create live failed", text); });
    request->send();
}

// Takes no busy count of its own, yet its failures go through failChain, which returns one. The
// caller must therefore hold a count already, and on success the completion must return it.
void QVLiveController::createChatRoom(const std::string& streamName,
                                      std::function<void(const std::string& roomId)> completion) {
    auto self = sharedLiveController();
    auto request = CreateChatRoomRequest::create(
        user->ID, siteID, streamName,
        [self, completion](const foundation::Json& reply) {
            foundation::Console::print("chatroom created");
            auto roomId = reply["roomId"].string();
            // A reply without a room id counts as a failure even though the request itself
            // succeeded.
            if (roomId.empty()) {
                self->failChain("create chatroom failed", failedText);
                return;
            }
            if (completion) completion(roomId);
        },
        [self](const std::string& text) { self->failChain("create chatroom failed", text); });
    request->send();
}

// The common failure exit of the create chain. The label goes to the console, the text to the
// member. Call it at most once per chain, or it would return a count that belongs to another task.
void QVLiveController::failChain(const std::string& label, const std::string& text) {
    foundation::Console::print(label);
    unlock();
    popFailedAlert(environment().mainQueue, sharedLiveController(), text);
}

void QVLiveController::showBroadcastForm(std::shared_ptr<LiveRoom> room) {
    // Without a navigation controller or a router nothing is pushed; the caller still goes on to
    // unlock.
    if (auto navigation = navigationController(); navigation && router()) {
        navigation->pushViewController(router()->broadcastFormScreen(siteID, room->streamName, user, room), true);
    }
}

void QVLiveController::showRoom(std::shared_ptr<LiveRoom> room) {
    if (auto navigation = navigationController(); navigation && router())
        navigation->pushViewController(router()->audienceScreen(std::move(room), user), true);
}

// --- Cards --------------------------------------------------------------------

std::size_t QVLiveController::numberOfItems(ui::CollectionView&, std::size_t) {
    // The placeholder is set here so that it follows the row count each time the list asks for it.
    collectionView()->setShowPlaceholder(rooms.empty());
    return rooms.size();
}

std::shared_ptr<ui::CollectionViewCell> QVLiveController::cellForItem(ui::CollectionView& collection,
                                                                      const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<LiveRoomListCell>(
        collection.dequeueReusableCell(collectionView()->reuseIdentifier()));
    if (!cell) return nullptr;
    // Set again on each dequeue, since a card may be new or reused. The pointer is weak, so cards
    // do not keep the screen alive.
    cell->delegate = std::weak_ptr<LiveRoomListCellDelegate>(sharedLiveController());
    // The row is checked because rooms can shrink between the list's count and this request; such
    // a card keeps its previous content.
    if (indexPath.row < rooms.size()) cell->setRoom(rooms[indexPath.row]);
    return cell;
}

void QVLiveController::didSelectItem(ui::CollectionView&, const ui::IndexPath& indexPath) {
    if (indexPath.row >= rooms.size()) {
        popFailedAlert(environment().mainQueue, sharedLiveController(), "当前房间不存在，请刷新后再尝试");
        return;
    }
    auto room = rooms[indexPath.row];
    // handleRoomList already drops these rooms, but rooms is public and can be filled in other
    // ways, so the rule is checked again before opening.
    if (room->host->ID == user->ID && room->status == 1) {
        popFailedAlert(environment().mainQueue, sharedLiveController(), "不能进入自己的直播");
        return;
    }
    showRoom(room);
}

void QVLiveController::deleteVideoWithCell(LiveRoomListCell& cell) {
    auto indexPath = collectionView()->indexPathForCell(cell);
    if (!indexPath || indexPath->row >= rooms.size()) return;
    // The room is taken now: the list may change before the answer comes.
    auto room = rooms[indexPath->row];
    // Only the member's own rooms with status 2 can be deleted. A long press on any other card
    // ends here without a message.
    if (room->host->ID != user->ID || room->status != 2) return;
    auto alert = ui::AlertController::create(std::nullopt, "是否删除此直播活动？", ui::AlertController::Style::Alert);
    std::weak_ptr<QVLiveController> weak = sharedLiveController();
    // The action keeps the room but only a weak pointer to the screen, so confirming after the
    // screen has gone sends nothing.
    alert->addAction(ui::AlertAction::create("确定", ui::AlertAction::Style::Default, [weak, room](const auto&) {
        if (auto self = weak.lock()) self->deleteRoom(room);
    }));
    alert->addAction(ui::AlertAction::create("取消", ui::AlertAction::Style::Cancel));
    present(alert, true);
}

void QVLiveController::deleteRoom(const std::shared_ptr<LiveRoom>& room) {
    auto self = sharedLiveController();
    auto request = DeleteVideoRequest::create(
        siteID, room->streamName,
        [self, room](const foundation::Json& reply) {
            foundation::Console::print("DeleteVideoRequest success " + reply.dump());
            // The room is found by pointer, not by row, so rows that moved while the request was
            // out do not matter. It leaves the list only after the server has confirmed; on
            // failure the card stays.
            std::erase(self->rooms, room);
            self->collectionView()->reloadData();
        },
        [self](const std::string& text) {
            foundation::Console::print("DeleteVideoRequest failed");
            popFailedAlert(self->environment().mainQueue, self, text);
        });
    request->send();
}

}  // namespace QVSite
