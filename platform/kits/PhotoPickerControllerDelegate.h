#pragma once

#include <memory>
#include <vector>

namespace ui {
class Image;
}

namespace kits {

class PhotoPickerController;

using PickedPictures = std::vector<std::shared_ptr<const ui::Image>>;

// What the picture picker tells whoever shows it. The picker never closes itself while it
// has a delegate: the delegate dismisses it.
class PhotoPickerControllerDelegate {
public:
    virtual ~PhotoPickerControllerDelegate() = default;
    // "完成": the chosen pictures in the order they were chosen (possibly none).
    virtual void photoPickerControllerDidFinishPicking(PhotoPickerController& picker,
                                                       const PickedPictures& pictures) = 0;
    virtual void photoPickerControllerDidCancel(PhotoPickerController& picker) = 0;
    // A press on the stack of chosen pictures ("预览"), to look at them full size.
    virtual void photoPickerControllerDidTapStack(PhotoPickerController&, const PickedPictures&) {}
};

}  // namespace kits
