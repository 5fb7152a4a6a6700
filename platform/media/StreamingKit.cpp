/*
 * Runs the capture loop that drives preview, processing callbacks and streamer. startCapture
 * starts a thread that makes a picture and the sound belonging to it at each due time, hands the
 * picture to the preview through the main queue and passes both to the streamer for encoding.
 * Shared holds the flags and callbacks that the main thread and this thread exchange, and one
 * condition variable serves stopping, pausing and waiting for a picture to be done. The thread
 * works on a raw pointer to the streamer, so it has to be joined before the kit goes away.
 */
#include "media/StreamingKit.h"

#include <chrono>
#include <vector>

#include "dispatch/MainQueue.h"
#include "media/SyntheticSource.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace media {

using SteadyClock = std::chrono::steady_clock;

// What the main thread and the capture thread share.
struct StreamingKit::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool abort = false;      // under mutex
    bool paused = false;     // under mutex
    bool capturing = false;  // under mutex: the capture thread is making a picture and its sound
    // Atomic so that a camera switch needs no lock; the loop reads it once for each picture.
    std::atomic<bool> front{false};
    std::function<void(const ui::Image&)> videoCallback;   // under mutex
    std::function<void(const float*, int)> audioCallback;  // under mutex
    // Blocks queued for the preview hold Shared, not the kit, and find the kit through this
    // pointer, so they may run after it is gone.
    StreamingKit* kit = nullptr;                           // main thread only; null once capture has stopped
};

StreamingKit::StreamingKit() : preview_(std::make_shared<CameraPreviewView>()), shared_(std::make_shared<Shared>()) {
    preview_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    preview_->setContentMode(ui::ContentMode::ScaleAspectFill);
    preview_->setClipsToBounds(true);
    // Gives the streamer a picture size at once, so its encoders can be opened before capture has
    // ever run.
    updateSize();
}

// Capture stops first, so no frame reaches the streamer while the push and the recording are being
// ended.
StreamingKit::~StreamingKit() {
    // The owner is going away: it hears nothing more.
    streamer_.setLogCallback({});
    streamer_.setStreamStateCallback({});
    streamer_.setRecordStateCallback({});
    interruptHandler_ = nullptr;
    stopCapture();
    streamer_.stopStream();
    streamer_.stopBypassRecord();
}

void StreamingKit::setCameraPosition(CameraPosition position) {
    position_ = position;
    shared_->front = position == CameraPosition::front;
}

void StreamingKit::setVideoOrientation(int orientation) {
    orientation_ = orientation;
    updateSize();
}

// Odd sides are rounded down and small ones raised: 641 x 361 becomes 640 x 360, and 15 becomes
// 16.
void StreamingKit::setCaptureDimension(int longSide, int shortSide) {
    // x264 takes even sides only.
    longSide_ = std::max(16, longSide & ~1);
    shortSide_ = std::max(16, shortSide & ~1);
    updateSize();
}

void StreamingKit::updateSize() {
    // A running capture keeps its size until it is started again.
    if (capture_.joinable()) return;
    const bool portrait = orientation_ == 1 || orientation_ == 2;
    streamer_.setVideoSize(portrait ? shortSide_ : longSide_, portrait ? longSide_ : shortSide_);
}

// Takes effect with the next picture; one already under way still uses the callback it copied.
void StreamingKit::setVideoProcessingCallback(std::function<void(const ui::Image&)> callback) {
    std::lock_guard lock(shared_->mutex);
    shared_->videoCallback = std::move(callback);
}

void StreamingKit::setAudioProcessingCallback(std::function<void(const float*, int)> callback) {
    std::lock_guard lock(shared_->mutex);
    shared_->audioCallback = std::move(callback);
}

// Without a view capture starts all the same, and its pictures reach a preview that is not on
// screen. If capture is already running, only the view is placed.
void StreamingKit::startPreview(const std::shared_ptr<ui::View>& view) {
    if (view) {
        preview_->setFrame(view->bounds());
        view->insertSubview(preview_, 0);
    }
    startCapture();
}

void StreamingKit::stopPreview() {
    stopCapture();
    preview_->removeFromSuperview();
}

// Any position other than front, unspecified included, switches to front.
void StreamingKit::switchCamera() {
    setCameraPosition(position_ == CameraPosition::front ? CameraPosition::back : CameraPosition::front);
}

// Blocks the main thread until the current picture and its sound are done. The processing
// callbacks run within that time, so they must not wait for the main thread.
void StreamingKit::appEnterBackground() {
    if (background_) return;
    background_ = true;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->paused = true;
        // A picture under way still goes into the recording; once it is done nothing more does
        // until capture resumes.
        shared_->wake.wait(lock, [&] { return !shared_->capturing; });
    }
    if (interruptHandler_) interruptHandler_(true);
}

void StreamingKit::appBecomeActive() {
    if (!background_) return;
    background_ = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->paused = false;
    }
    shared_->wake.notify_all();
    if (interruptHandler_) interruptHandler_(false);
}

void StreamingKit::stopCapture() {
    {
        std::lock_guard lock(shared_->mutex);
        // Set under the mutex, so the change cannot slip in between the thread's check and its
        // going to sleep.
        shared_->abort = true;
    }
    shared_->wake.notify_all();
    if (capture_.joinable()) capture_.join();
    // Previews still queued now find no kit and do nothing. No lock is needed, as they run on this
    // same thread.
    shared_->kit = nullptr;
}

void StreamingKit::startCapture() {
    if (capture_.joinable()) return;
    auto shared = shared_;
    {
        std::lock_guard lock(shared->mutex);
        shared->abort = false;
        // Capture started in the background waits at once, until appBecomeActive.
        shared->paused = background_;
    }
    shared->kit = this;
    shared->front = position_ == CameraPosition::front;
    const bool portrait = orientation_ == 1 || orientation_ == 2;
    const int width = portrait ? shortSide_ : longSide_;
    const int height = portrait ? longSide_ : shortSide_;
    const int fps = std::max(1, streamer_.videoFps());
    streamer_.setVideoSize(width, height);
    Streamer* streamer = &streamer_;
    capture_ = std::thread([shared, streamer, width, height, fps] {
        // Both cameras exist for the whole run, so switching only changes which one is asked for
        // the next picture.
        auto back = SyntheticSource::camera(false, width, height, fps);
        auto front = SyntheticSource::camera(true, width, height, fps);
        auto microphone = SyntheticSource::microphone(Streamer::audioSampleRate, Streamer::audioFrameSize);
        if (!back || !front || !microphone) return;
        AVFrame* picture = av_frame_alloc();
        AVFrame* sound = av_frame_alloc();
        SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                            SWS_BILINEAR, nullptr, nullptr, nullptr);
        const auto epoch = SteadyClock::now();
        const auto period = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / fps));
        auto due = epoch;
        int64_t lastMilliseconds = -1;
        int64_t nextSample = 0;
        for (;;) {
            std::function<void(const ui::Image&)> videoCallback;
            std::function<void(const float*, int)> audioCallback;
            {
                std::unique_lock lock(shared->mutex);
                // The previous round is over; this wakes appEnterBackground if it is waiting.
                shared->capturing = false;
                shared->wake.notify_all();
                shared->wake.wait_until(lock, due, [&] { return shared->abort; });
                if (shared->abort) break;
                if (shared->paused) {
                    shared->wake.wait(lock, [&] { return shared->abort || !shared->paused; });
                    if (shared->abort) break;
                    // Counting resumes from now, while epoch stays, so the pause appears in the
                    // timestamps as a gap of its real length.
                    due = SteadyClock::now();
                }
                // Copied so they can be called without the lock, which lets a callback set a new
                // one.
                videoCallback = shared->videoCallback;
                audioCallback = shared->audioCallback;
                shared->capturing = true;
            }
            auto now = SteadyClock::now();
            // Far behind (a busy machine): skip to now rather than send a burst.
            if (now - due > std::chrono::seconds(1)) due = now;
            // Taken from the due time rather than the clock, so jitter does not show: at 15 fps
            // the values are 0, 66, 133. The maximum keeps them rising even if two would fall in
            // the same millisecond.
            const int64_t milliseconds =
                std::max(lastMilliseconds + 1,
                         int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(due - epoch).count()));
            lastMilliseconds = milliseconds;

            SyntheticSource& camera = shared->front ? *front : *back;
            if (camera.next(picture)) {
                // A new buffer for each picture, because the image lives on in the main queue
                // while the next one is made.
                std::vector<std::uint32_t> pixels(std::size_t(width) * height);
                uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
                int strides[4] = {width * 4, 0, 0, 0};
                sws_scale(scaler, picture->data, picture->linesize, 0, height, planes, strides);
                auto image = std::make_shared<const ui::Image>(width, height, std::move(pixels));
                if (videoCallback) videoCallback(*image);
                dispatch::async([shared, image] {
                    if (StreamingKit* kit = shared->kit) {
                        kit->preview_->setImage(image);
                        ++kit->previewFrames_;
                    }
                });
                picture->pts = milliseconds;
                // The encoder gets the camera's own YUV frame; the BGRA copy serves only the
                // callback and the preview.
                streamer->encodeVideo(picture);
            }
            // Sound up to the end of this picture's time, re-anchored after a pause.
            const int64_t sampleNow = milliseconds * Streamer::audioSampleRate / 1000;
            // A lag of more than half a second is skipped, a smaller one is made up with extra
            // blocks.
            if (nextSample < sampleNow - Streamer::audioSampleRate / 2) nextSample = sampleNow;
            const int64_t sampleEnd = sampleNow + Streamer::audioSampleRate / fps;
            // At 15 fps a picture covers 2940 samples. The first round takes three blocks of 1024
            // and ends at 3072; the surplus counts towards the next round, which ends at 5850.
            while (nextSample < sampleEnd && microphone->next(sound)) {
                sound->pts = nextSample;
                nextSample += sound->nb_samples;
                if (audioCallback) audioCallback(reinterpret_cast<const float*>(sound->data[0]), sound->nb_samples);
                streamer->encodeAudio(sound);
            }
            // Adding to the due time instead of to the present keeps the average rate: after a
            // late picture the next wait is shorter.
            due += period;
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->capturing = false;
        }
        shared->wake.notify_all();
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&sound);
    });
}

}  // namespace media
