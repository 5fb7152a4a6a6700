#pragma once

#include <map>
#include <string>

namespace kits {

class MediaPickerController;

// What the system's media picker hands over: text keys, text values.
using MediaInfo = std::map<std::string, std::string>;

class MediaPickerControllerDelegate {
public:
    virtual ~MediaPickerControllerDelegate() = default;
    // A shot or chosen movie; the delegate dismisses the picker.
    virtual void mediaPickerControllerDidFinishPicking(MediaPickerController& picker, const MediaInfo& info) = 0;
    // "取消". Whoever does not answer it leaves the picker to close itself.
    virtual void mediaPickerControllerDidCancel(MediaPickerController& picker);
};

}  // namespace kits
