#include "QVSite/Share/QVShareButton.h"

namespace QVSite {

void QVShareButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    auto label = titleLabel();
    if (!label) return;
    // As large as the button, around the centre the button's layout chose.
    const ui::Rect placed = label->frame();
    const ui::Size size = bounds().size;
    const ui::Point centre{placed.origin.x + placed.size.width / 2, placed.origin.y + placed.size.height / 2};
    label->setFrame({{centre.x - size.width / 2, centre.y - size.height / 2}, size});
}

}  // namespace QVSite
