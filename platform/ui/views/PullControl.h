#pragma once

namespace ui {

// A control above a scroll view's content that a finger pulls down past the content's
// top and lets go (a pull-to-refresh header). It is one of the scroll view's subviews,
// so whatever moves the finger finds it there (ScrollView::pullControl).
class PullControl {
public:
    virtual ~PullControl() = default;
    // The finger drags the content `distance` points down past its top ...
    virtual void pull(double distance) = 0;
    // ... and lets go.
    virtual void release() = 0;
};

}  // namespace ui
