#pragma once

#include <memory>
#include <string>

#include "QVSite/Site/AppViewController.h"
#include "foundation/Json.h"
#include "ui/views/Constraints.h"
#include "ui/views/Label.h"
#include "ui/views/View.h"

namespace QVSite {

class LiveAudienceListView;
class LiveHostView;
class LiveRoom;

// The band of room information that both live screens lay over their video:
// the live or replay badge, the host view (live) or the date and viewer total
// (ended), and the strip of audience avatars. The embedding screen sets the
// root view's frame and transform.
class LiveHeaderViewController : public AppViewController {
public:
    // init(room:): the screen's own room object, shared.
    static std::shared_ptr<LiveHeaderViewController> create(std::shared_ptr<LiveRoom> room);
    explicit LiveHeaderViewController(std::shared_ptr<LiveRoom> room);
    std::string className() const override { return "LiveHeaderViewController"; }

    const std::shared_ptr<LiveRoom>& room() const { return room_; }
    // Made on first use, also before the view loads; loading places these same objects.
    const std::shared_ptr<LiveHostView>& hostView();
    // The strip fetches its avatars through the environment's image cache.
    const std::shared_ptr<LiveAudienceListView>& audienceList();
    const std::shared_ptr<ui::View>& livingIconView();
    const std::shared_ptr<ui::Label>& countLabel();
    // The strip's width group, made when the view loads.
    const std::shared_ptr<ui::ConstraintGroup>& audienceListViewWidthConstrain() const {
        return audienceListViewWidthConstrain_;
    }

    void viewDidLoad() override;

    // Makes the strip 40 points wide per id of its list, then reloads and lays it out. After loading only.
    void updatCollectionViewWidth();
    // Asks the platform who is in the room; the reply goes to handleMemberList. While one
    // request is out, further calls leave one more to be sent once it is answered, so a
    // burst of arrivals and departures costs two requests and the count shown is the
    // answer to the last.
    void loadMemberList();
    // Shows the number of members other than the host as the viewer count.
    void handleMemberList(const foundation::Json& json);

private:
    const std::shared_ptr<ui::Label>& titleLabel();
    const std::shared_ptr<ui::Label>& dateLabel();
    void layOutLiveBadge();
    void layOutEndedRoom();
    void requestViewerTotal();
    void requestHostProfile();
    void showHostProfile(const foundation::Json& reply);
    void memberListAnswered();

    std::shared_ptr<LiveRoom> room_;
    std::shared_ptr<LiveHostView> hostView_;
    std::shared_ptr<LiveAudienceListView> audienceList_;
    std::shared_ptr<ui::View> livingIconView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> dateLabel_;
    std::shared_ptr<ui::Label> countLabel_;
    std::shared_ptr<ui::ConstraintGroup> audienceListViewWidthConstrain_;
    bool memberListInFlight_ = false;
    bool memberListPending_ = false;
};

// The failure handler of every member-list request of the header and the live
// screens: one console line, nothing else.
void logMemberListFailure(const std::string& text);

}  // namespace QVSite
