#pragma once

#include <cstddef>
#include <memory>

#include "dispatch/MainQueue.h"
#include "kits/AnimatedImage.h"
#include "ui/views/ImageView.h"

namespace kits {

// An image view that plays an AnimatedImage: it shows one frame at a time and,
// while animating, moves to the next when the frame's delay has passed on the
// main queue's clock. Main thread only.
class GifView : public ui::ImageView {
public:
    explicit GifView(ui::Rect frame = {});
    ~GifView() override;
    static std::shared_ptr<GifView> create(ui::Rect frame = {}) { return std::make_shared<GifView>(frame); }
    std::string className() const override { return "GifView"; }

    const std::shared_ptr<AnimatedImage>& animatedImage() const { return animated_; }
    // Shows the first frame; an animation that was running goes on with the new image.
    void setAnimatedImage(std::shared_ptr<AnimatedImage> image);
    std::size_t currentFrameIndex() const { return index_; }

    // Plays from the current frame, looping as the image says (a finite loop count
    // stops on the last frame). Nothing to play for a single frame or no image.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }

    void drawContent(ui::Painter& painter) override;

protected:
    std::string describeDetails() const override;

private:
    void showFrame(std::size_t index);
    void scheduleNext();
    void advance();

    std::shared_ptr<AnimatedImage> animated_;
    std::size_t index_ = 0;
    int playsDone_ = 0;
    std::shared_ptr<dispatch::Timer> timer_;
};

}  // namespace kits
