#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dispatch/Clock.h"
#include "kits/AudioRecorderControllerDelegate.h"
#include "ui/controllers/ViewController.h"

namespace dispatch {
class Timer;
}
namespace media {
class AudioFileRecorder;
}
namespace ui {
class BarButtonItem;
class Label;
}  // namespace ui

namespace kits {

// The bar look a screen asks of the navigation controller it sits in.
enum class BarStyle : int64_t { standard = 0, black = 1, blackTranslucent = 2 };

// The voice recorder screen, shown as the root of a navigation controller with its toolbar:
// "开始录音" records from the microphone stand-in into an AAC file in an M4A container, "停止"
// ends the recording, which also ends by itself at the longest length; "剪辑" (when cropping
// is allowed) cuts it shorter; "完成" hands the finished file over, "删除" throws it away,
// "取消" throws it away and leaves. Recording time runs on the main queue's clock.
class AudioRecorderController : public ui::ViewController {
public:
    static constexpr const char* kTitle = "录音";
    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kDoneTitle = "完成";
    static constexpr const char* kRecordTitle = "开始录音";
    static constexpr const char* kStopTitle = "停止";
    static constexpr const char* kDeleteTitle = "删除";
    static constexpr const char* kCropTitle = "剪辑";
    static constexpr const char* kReadyText = "点击录音开始";
    static constexpr const char* kRecordingText = "正在录音";
    static constexpr const char* kFinishedText = "录音完成";
    static constexpr const char* kFailedText = "无法录音";
    // How often the shown time and the file catch up with the clock while recording.
    static constexpr double kTick = 0.25;

    static std::shared_ptr<AudioRecorderController> create() { return std::make_shared<AudioRecorderController>(); }
    AudioRecorderController();
    ~AudioRecorderController() override;
    std::string className() const override { return "AudioRecorderController"; }

    void setDelegate(std::weak_ptr<AudioRecorderControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // Seconds; 0 for no limit.
    double maximumRecordDuration() const { return maximumRecordDuration_; }
    void setMaximumRecordDuration(double seconds) { maximumRecordDuration_ = seconds > 0 ? seconds : 0; }
    bool allowsCropping() const { return allowCropping_; }
    void setAllowCropping(bool allow) { allowCropping_ = allow; }
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    // Where recordings are written; the sandbox's tmp folder unless set.
    void setRecordingDirectory(std::filesystem::path directory) { directory_ = std::move(directory); }
    std::filesystem::path recordingDirectory() const;

    bool isRecording() const { return recording_; }
    // The finished recording's file, if there is one.
    const std::optional<std::string>& recordingPath() const { return finishedPath_; }
    // Seconds in the current or finished recording.
    double recordedDuration() const;
    // "mm:ss", as the screen shows times.
    static std::string clockText(double seconds);

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void toggleRecording();
    void startRecording();
    void tick();
    void stopRecording();
    void discard();
    void crop();
    void done();
    void cancel();
    void fail(const std::string& why);
    void refresh();
    void applyBarStyle();
    double elapsed() const;

    std::weak_ptr<AudioRecorderControllerDelegate> delegate_;
    double maximumRecordDuration_ = 0;
    bool allowCropping_ = false;
    BarStyle barStyle_ = BarStyle::standard;
    std::optional<std::filesystem::path> directory_;

    std::unique_ptr<media::AudioFileRecorder> recorder_;
    bool recording_ = false;
    std::string currentPath_;
    std::optional<std::string> finishedPath_;
    double finishedDuration_ = 0;
    dispatch::TimePoint started_{};
    std::shared_ptr<dispatch::Timer> timer_;
    std::string status_ = kReadyText;

    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> limitLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
};

}  // namespace kits
