#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "media/CameraPreviewView.h"
#include "media/Streamer.h"
#include "ui/graphics/Image.h"

namespace media {

// Camera positions as the capture devices count them.
enum class CameraPosition { unspecified = 0, back = 1, front = 2 };
// 32-bit BGRA, the one format frames are handed out in.
inline constexpr std::uint32_t pixelFormat32BGRA = 0x42475241;  // 'BGRA'

// The camera capture and RTMP publishing kit. The cameras and the microphone are synthetic
// (test patterns, a different one for each camera, with a running clock; a tone for the
// microphone); capture runs on its own thread at the streamer's frame rate, shows its
// pictures in the preview view, and hands frames to the streamer, which pushes and records
// them. Main thread only.
class StreamingKit {
public:
    StreamingKit();
    // Stops capture, the push and any recording.
    ~StreamingKit();
    StreamingKit(const StreamingKit&) = delete;
    StreamingKit& operator=(const StreamingKit&) = delete;

    Streamer& streamerBase() { return streamer_; }

    // Capture settings.
    void setCameraPosition(CameraPosition position);
    CameraPosition cameraPosition() const { return position_; }
    // The interface orientation the picture is captured for (UIInterfaceOrientation values):
    // portrait ones (1, 2) give a picture higher than wide, landscape ones (3, 4) the reverse.
    void setVideoOrientation(int orientation);
    int videoOrientation() const { return orientation_; }
    // The longer and shorter side of the captured picture (640 x 360 by default); a running
    // capture takes a new size when it is started again.
    void setCaptureDimension(int longSide, int shortSide);
    // Frames are handed out as BGRA whatever is asked for; the values are kept for the caller.
    void setCapturePixelFormat(std::uint32_t format) { capturePixelFormat_ = format; }
    void setOutputPixelFormat(std::uint32_t format) { outputPixelFormat_ = format; }
    std::uint32_t capturePixelFormat() const { return capturePixelFormat_; }
    std::uint32_t outputPixelFormat() const { return outputPixelFormat_; }
    // Called on the capture thread with every picture (BGRA) and every block of sound.
    void setVideoProcessingCallback(std::function<void(const ui::Image&)> callback);
    void setAudioProcessingCallback(std::function<void(const float* samples, int count)> callback);
    // Called on the main thread when capture is interrupted (true) and resumes (false).
    void setInterruptHandler(std::function<void(bool)> handler) { interruptHandler_ = std::move(handler); }

    // Shows the camera picture in a preview view placed at the bottom of `view`, filling it,
    // and starts capture.
    void startPreview(const std::shared_ptr<ui::View>& view);
    void stopPreview();
    const std::shared_ptr<CameraPreviewView>& previewView() const { return preview_; }
    // Pictures that reached the preview view since capture started.
    int previewFrames() const { return previewFrames_; }

    // Swaps the back and front cameras while capture runs.
    void switchCamera();

    // In the background the cameras and the microphone are unavailable: capture pauses, the
    // connection and an open recording stay; becoming active resumes capture into them. A
    // recording's duration is final from the background until capture resumes, so a new
    // segment for the return is opened before becoming active.
    void appEnterBackground();
    void appBecomeActive();
    bool isInBackground() const { return background_; }

private:
    struct Shared;
    void startCapture();
    void stopCapture();
    void updateSize();

    Streamer streamer_;
    std::shared_ptr<CameraPreviewView> preview_;
    CameraPosition position_ = CameraPosition::back;
    int orientation_ = 3;
    int longSide_ = 640;
    int shortSide_ = 360;
    std::uint32_t capturePixelFormat_ = pixelFormat32BGRA;
    std::uint32_t outputPixelFormat_ = pixelFormat32BGRA;
    std::function<void(bool)> interruptHandler_;
    bool background_ = false;
    int previewFrames_ = 0;
    std::shared_ptr<Shared> shared_;
    std::thread capture_;
};

}  // namespace media
