#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QVSite {

// The visitor's arrival and departure reports to the platform for one visit of a
// live room (JoinRoomSucceed, AudienceLeaveRoomSucceed). The platform keeps the
// room's members by these reports and handles each as it comes in, so a departure
// sent while the arrival is still out can be handled first, and a visitor who left
// at once would stay a member for good. A departure therefore waits until the
// arrival report has been answered or has failed; with no arrival out it goes at once.
class RoomPresenceReports : public std::enable_shared_from_this<RoomPresenceReports> {
public:
    static std::shared_ptr<RoomPresenceReports> create(std::string roomId, std::string siteId, std::string memberId);
    RoomPresenceReports(std::string roomId, std::string siteId, std::string memberId);

    // Sends the arrival report. `answered` runs once it has been answered, also after
    // a failure, which is written to the console first.
    void reportArrival(std::function<void()> answered);
    // Sends the departure report, or queues it behind an arrival report still out.
    // `failed` gets the message of a failed report. Queued reports go out even when
    // their sender has gone meanwhile.
    void reportDeparture(std::function<void(const std::string&)> failed);

private:
    void arrivalAnswered();

    std::string roomId_;
    std::string siteId_;
    std::string memberId_;
    bool arrivalOut_ = false;
    std::vector<std::function<void()>> queuedDepartures_;
};

}  // namespace QVSite
