/*
 * Constructs members and hands them out as shared pointers, so that a change made through one
 * holder reaches the others.
 */
#include "QVSite/Live/LiveUser.h"

#include "ui/graphics/Image.h"

namespace QVSite {

LiveUser::LiveUser(std::string ID, std::optional<std::string> name, std::optional<foundation::Url> avatarURL,
                   std::shared_ptr<ui::Image> avatar, std::optional<std::string> phone)
    : ID(std::move(ID)),
      name(std::move(name)),
      avatarURL(std::move(avatarURL)),
      avatar(std::move(avatar)),
      phone(std::move(phone)) {}

// Leaving out `name` gives an empty text rather than nullopt, so a check for whether a name is
// present succeeds; pass nullopt to mean no name.
std::shared_ptr<LiveUser> LiveUser::create(std::string ID, std::optional<std::string> name,
                                           std::optional<foundation::Url> avatarURL, std::shared_ptr<ui::Image> avatar,
                                           std::optional<std::string> phone) {
    return std::make_shared<LiveUser>(std::move(ID), std::move(name), std::move(avatarURL), std::move(avatar),
                                      std::move(phone));
}

}  // namespace QVSite
