/*
 * Keeps a visit's leave report from going out while its join report is unanswered. arrivalOut_
 * marks that time; departures made during it are stored as ready closures and sent in their order
 * when either callback of the join request runs arrivalAnswered.
 */
#include "QVSite/Audience/RoomPresenceReports.h"

#include "QVSite/Networking/AudienceLeaveRoomSucceed.h"
#include "QVSite/Networking/JoinRoomSucceed.h"
#include "foundation/Console.h"

namespace QVSite {

std::shared_ptr<RoomPresenceReports> RoomPresenceReports::create(std::string roomId, std::string siteId,
                                                                 std::string memberId) {
    return std::make_shared<RoomPresenceReports>(std::move(roomId), std::move(siteId), std::move(memberId));
}

RoomPresenceReports::RoomPresenceReports(std::string roomId, std::string siteId, std::string memberId)
    : roomId_(std::move(roomId)), siteId_(std::move(siteId)), memberId_(std::move(memberId)) {}

void RoomPresenceReports::reportArrival(std::function<void()> answered) {
    // Set before the request is sent, so that a departure reported any time after this point is
    // queued.
    arrivalOut_ = true;
    // Held by the request, so that queued departures go out after the reply however it ends.
    auto self = shared_from_this();
    JoinRoomSucceed::create(
        roomId_, siteId_, memberId_,
        [self, answered](const foundation::Json&) {
            // Releases the queue before answered runs, so a departure reported from answered
            // follows the queued ones.
            self->arrivalAnswered();
            if (answered) answered();
        },
        [self, answered](const std::string& message) {
            foundation::Console::print(message);
            self->arrivalAnswered();
            if (answered) answered();
        })
        ->send();
}

void RoomPresenceReports::reportDeparture(std::function<void(const std::string&)> failed) {
    auto send = [self = shared_from_this(), failed = std::move(failed)] {
        AudienceLeaveRoomSucceed::create(
            self->roomId_, self->siteId_, self->memberId_, [](const foundation::Json&) {},
            [failed](const std::string& message) {
                if (failed) failed(message);
            })
            ->send();
    };
    if (arrivalOut_) {
        queuedDepartures_.push_back(std::move(send));
    } else {
        send();
    }
}

void RoomPresenceReports::arrivalAnswered() {
    arrivalOut_ = false;
    // Moved to a local, so a callback that queues another departure cannot change the list being
    // walked. Emptying the member also ends the cycle between this object and the closures that
    // hold it.
    auto queued = std::move(queuedDepartures_);
    queuedDepartures_.clear();
    for (auto& send : queued) send();
}

}  // namespace QVSite
