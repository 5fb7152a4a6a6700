#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/Live/List/CheckLivePermission.h"
#include "QVSite/Live/List/LiveRoomCollectionView.h"
#include "QVSite/Live/List/LiveRoomListCell.h"
#include "QVSite/Live/List/LiveRoomListCellDelegate.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "kits/RefreshHeader.h"
#include "ui/controls/Button.h"
#include "ui/views/CollectionView.h"

namespace QVSite {

// The entry of live broadcasting: the site's rooms as cards, reloaded by
// pulling the list down, and the begin-broadcast button for a member whose
// phone number the platform accepts. Presented in its own navigation
// controller; its back button dismisses the whole live flow.
class QVLiveController : public AppViewController,
                         public ui::CollectionViewDataSource,
                         public ui::CollectionViewDelegate,
                         public LiveRoomListCellDelegate,
                         public LivePermissionScreen {
public:
    QVLiveController(std::string siteID, std::string userID);
    static std::shared_ptr<QVLiveController> create(std::string siteID, std::string userID) {
        return std::make_shared<QVLiveController>(std::move(siteID), std::move(userID));
    }
    std::string className() const override { return "QVLiveController"; }

    std::string siteID;
    std::shared_ptr<LiveUser> user;  // the logged-in member
    std::vector<std::shared_ptr<LiveRoom>> rooms;

    const std::shared_ptr<LiveRoomCollectionView>& collectionView();
    const std::shared_ptr<ui::Button>& createStreamButton();
    const std::shared_ptr<kits::RefreshHeader>& refreshHeader() const { return refreshHeader_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupLiveBar();
    void popViewController() override;
    // Loads the first page of rooms and replaces the list.
    void getRoomList();
    // The begin button's action: creates the stream and the chat room, then hands the new room on.
    void createNewStream();
    void createChatRoom(const std::string& streamName, std::function<void(const std::string& roomId)> completion);

    // The screen is busy while the list loads or a new broadcast is being built:
    // the network activity indicator on, the view and the navigation bar taking no
    // touches. Each takes a count and gives it back when it ends, so one ending
    // never frees the screen while the other is still out. The permission check
    // takes none: it may be slow, and the loaded list stays usable meanwhile.
    void lock();
    void unlock();
    int busyCount() const { return busyCount_; }

    // LivePermissionScreen
    std::string permissionSiteId() const override { return siteID; }
    std::shared_ptr<LiveUser> permissionUser() const override { return user; }

    // Where a new broadcast goes on once its room exists (the broadcasting form).
    virtual void showBroadcastForm(std::shared_ptr<LiveRoom> room);
    // Where a tapped room opens (the watching screen).
    virtual void showRoom(std::shared_ptr<LiveRoom> room);

    // The list's cards.
    std::size_t numberOfItems(ui::CollectionView& collection, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& collection,
                                                        const ui::IndexPath& indexPath) override;
    void didSelectItem(ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    void deleteVideoWithCell(LiveRoomListCell& cell) override;

private:
    std::shared_ptr<QVLiveController> sharedLiveController() {
        return std::static_pointer_cast<QVLiveController>(shared_from_this());
    }
    void setupCollectionView();
    void setupCreateStreamButton();
    void handleRoomList(const foundation::Json& reply);
    void lookUp(const std::shared_ptr<LiveRoom>& room);
    void deleteRoom(const std::shared_ptr<LiveRoom>& room);
    void failChain(const std::string& label, const std::string& text);

    std::shared_ptr<LiveRoomCollectionView> collectionView_;
    std::shared_ptr<ui::Button> createStreamButton_;
    std::shared_ptr<kits::RefreshHeader> refreshHeader_;
    int busyCount_ = 0;
};

}  // namespace QVSite
