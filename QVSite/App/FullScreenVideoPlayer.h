#pragma once

namespace QVSite {

// Marks the screens that play a video full screen. While one is presented the
// window turns with the device (all but upside down) and the status bar stays as
// the player left it; every other screen keeps the app upright.
class FullScreenVideoPlayer {
public:
    virtual ~FullScreenVideoPlayer() = default;
};

}  // namespace QVSite
