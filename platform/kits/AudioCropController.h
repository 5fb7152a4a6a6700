#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/controllers/ViewController.h"

namespace ui {
class Label;
}

namespace kits {

// The recorder's cutting screen, pushed over it: the start and the end of the part to keep
// move in steps of a second; "保存" writes that part to a new file, hands it back and goes
// back to the recorder. Going back without saving keeps the recording as it was.
class AudioCropController : public ui::ViewController {
public:
    static constexpr const char* kTitle = "剪辑";
    static constexpr const char* kSaveTitle = "保存";
    static constexpr const char* kStartEarlier = "开始 -1秒";
    static constexpr const char* kStartLater = "开始 +1秒";
    static constexpr const char* kEndEarlier = "结束 -1秒";
    static constexpr const char* kEndLater = "结束 +1秒";
    static constexpr const char* kFailedText = "无法剪辑";
    static constexpr double kStep = 1.0;
    // The shortest part that can be kept.
    static constexpr double kShortest = 1.0;

    // The cut's file and its length in seconds.
    using Saved = std::function<void(const std::string& path, double seconds)>;

    AudioCropController(std::string path, double duration, std::string destination, Saved saved);
    std::string className() const override { return "AudioCropController"; }

    double start() const { return start_; }
    double end() const { return end_; }

    void loadView() override;

private:
    void move(double& edge, double by);
    void save();
    void refresh();

    std::string path_;
    double duration_;
    std::string destination_;
    Saved saved_;
    double start_ = 0;
    double end_;
    std::shared_ptr<ui::Label> startLabel_;
    std::shared_ptr<ui::Label> endLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
};

}  // namespace kits
