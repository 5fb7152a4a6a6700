#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/Url.h"

namespace ui {
class Image;
}

namespace QVSite {

// A member as the live features know it. Shared by reference: a profile reply
// that fills the name or avatar in later is seen by every holder.
class LiveUser {
public:
    std::string ID;  // community member id, also the messaging client id
    std::optional<std::string> name;
    std::optional<foundation::Url> avatarURL;
    std::shared_ptr<ui::Image> avatar;  // none until downloaded
    std::optional<std::string> phone;   // only ever filled for the logged-in member

    LiveUser(std::string ID, std::optional<std::string> name, std::optional<foundation::Url> avatarURL,
             std::shared_ptr<ui::Image> avatar, std::optional<std::string> phone);

    static std::shared_ptr<LiveUser> create(std::string ID, std::optional<std::string> name = std::string(),
                                            std::optional<foundation::Url> avatarURL = std::nullopt,
                                            std::shared_ptr<ui::Image> avatar = nullptr,
                                            std::optional<std::string> phone = std::nullopt);

    // Members are the same member when their ids are; nothing else counts.
    bool operator==(const LiveUser& other) const { return ID == other.ID; }
};

}  // namespace QVSite
