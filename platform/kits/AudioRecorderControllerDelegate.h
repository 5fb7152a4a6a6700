#pragma once

#include <string>

namespace kits {

class AudioRecorderController;

// What the recorder screen tells whoever shows it; the delegate dismisses the screen.
class AudioRecorderControllerDelegate {
public:
    virtual ~AudioRecorderControllerDelegate() = default;
    // "完成" on a finished recording: the absolute path of its M4A file.
    virtual void audioRecorderControllerDidFinish(AudioRecorderController& recorder, const std::string& path) = 0;
    // "取消": the recording, if any, is already deleted.
    virtual void audioRecorderControllerDidCancel(AudioRecorderController& recorder) = 0;
};

}  // namespace kits
