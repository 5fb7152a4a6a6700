#pragma once

#include <memory>
#include <string>

#include "ui/controls/Button.h"

namespace QVSite {

// A button of the share sheet: its picture above its title. The title label
// spans the whole button, so long titles are not cut.
class QVShareButton : public ui::Button {
public:
    explicit QVShareButton(ui::Rect frame = {}) : ui::Button(frame) {}
    static std::shared_ptr<QVShareButton> create(ui::Rect frame = {}) { return std::make_shared<QVShareButton>(frame); }
    std::string className() const override { return "QVShareButton"; }

    void layoutSubviews() override;
};

}  // namespace QVSite
