#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

// Options of a view animation: a timing curve and a few behaviour flags.
enum class AnimationOptions : unsigned {
    None = 0,
    AllowUserInteraction = 1u << 0,
    BeginFromCurrentState = 1u << 1,
    Repeat = 1u << 2,
    Autoreverse = 1u << 3,
    CurveEaseInOut = 0,  // the default curve
    CurveEaseIn = 1u << 8,
    CurveEaseOut = 1u << 9,
    CurveLinear = 1u << 10,
};

inline AnimationOptions operator|(AnimationOptions a, AnimationOptions b) {
    return static_cast<AnimationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool hasOption(AnimationOptions set, AnimationOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) == static_cast<unsigned>(option);
}

// What one call of animate asked for, kept so tests can check it.
struct AnimationRecord {
    double duration = 0;
    double delay = 0;
    AnimationOptions options = AnimationOptions::None;
    std::optional<double> springDamping;
    std::optional<double> springVelocity;
};

using AnimationCompletion = std::function<void(bool finished)>;

// The animations block applies its changes at once (the model values are what
// the screen will show at the end); the completion runs on the main queue
// after delay + duration on the queue's clock, with finished = true.
void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
             AnimationCompletion completion = {});
void animate(double duration, const std::function<void()>& animations, AnimationCompletion completion = {});
// Spring variant: damping ratio and initial velocity are recorded.
void animate(double duration, double delay, double damping, double velocity, AnimationOptions options,
             const std::function<void()>& animations, AnimationCompletion completion = {});

// The record of the latest animations started on the main thread. A screen that
// animates for as long as it is open (floating hearts in a live room) starts
// animations without end, so only the latest `capacity` are kept.
class AnimationLog {
public:
    static constexpr std::size_t capacity = 1024;

    static std::optional<AnimationRecord> last();
    static std::vector<AnimationRecord> all();
    static void clear();
};

}  // namespace ui
