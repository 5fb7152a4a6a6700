#pragma once

#include <memory>
#include <string>

#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/views/View.h"

namespace QVSite {

class LiveUser;

// The host's pill of the room header: round avatar, name and viewer count. It
// reads the room's own host object, which the header fills in later.
class LiveHostView : public ui::View {
public:
    static constexpr double width = 135;
    static constexpr double height = 30;

    // Builds the pill and shows the host as it is now.
    static std::shared_ptr<LiveHostView> create(std::shared_ptr<LiveUser> host);
    // Use create(); the view is built there.
    explicit LiveHostView(std::shared_ptr<LiveUser> host);
    std::string className() const override { return "LiveHostView"; }

    const std::shared_ptr<LiveUser>& host() const { return host_; }
    // Made on first use.
    const std::shared_ptr<ui::ImageView>& avatarImageView();
    void setAvatarImageView(std::shared_ptr<ui::ImageView> view) { avatarImageView_ = std::move(view); }
    const std::shared_ptr<ui::Label>& nameLabel();
    const std::shared_ptr<ui::Label>& countLabel();
    void setCountLabel(std::shared_ptr<ui::Label> label) { countLabel_ = std::move(label); }

    // Shows the host's picture (else "小头像") and name (else "主播").
    void reloadData();

private:
    void build();

    std::shared_ptr<LiveUser> host_;
    std::shared_ptr<ui::ImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> countLabel_;
};

}  // namespace QVSite
