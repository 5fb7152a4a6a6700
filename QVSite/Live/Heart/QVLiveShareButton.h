#pragma once

#include <memory>
#include <string>

#include "ui/controls/Button.h"

namespace QVSite {

// A button of the broadcast screen's share panel: a 45 x 45 picture over a
// one-line caption. The panel gives the picture, caption, action and frame.
class QVLiveShareButton : public ui::Button {
public:
    explicit QVLiveShareButton(ui::Rect frame = {});
    static std::shared_ptr<QVLiveShareButton> create(ui::Rect frame = {}) {
        return std::make_shared<QVLiveShareButton>(frame);
    }
    std::string className() const override { return "QVLiveShareButton"; }

    void layoutSubviews() override;
};

}  // namespace QVSite
