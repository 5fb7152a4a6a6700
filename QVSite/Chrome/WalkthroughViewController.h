#pragma once

#include <memory>
#include <string>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/App/Environment.h"
#include "QVSite/Chrome/WalkthroughDelegate.h"
#include "kits/ProgressPageControl.h"
#include "ui/controls/Button.h"
#include "ui/views/ScrollView.h"

namespace QVSite {

// The first-run pages: full-screen pictures "walkthrough0", "walkthrough1", ...
// (as many as "QVWalkthroughCount" asks for and the bundle holds) swiped page
// by page, with dots that follow the scroll and a "跳过" button on the last
// page. The skip button, or a swipe past the last page, ends the walkthrough:
// the delegate hears skipWalkthrough once.
class WalkthroughViewController : public AppViewController, public ui::ScrollViewDelegate {
public:
    explicit WalkthroughViewController(const Environment& environment);
    std::string className() const override { return "WalkthroughViewController"; }

    void viewDidLoad() override;
    virtual void setupScrollView();
    virtual void setupPageControl();
    virtual void setupSkip();

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void skip();

    // The pages actually built.
    int pageNumber = 0;
    const std::shared_ptr<ui::Button>& skipBtn() const { return skipBtn_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<kits::ProgressPageControl>& pageControl() const { return pageControl_; }

    std::shared_ptr<WalkthroughDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WalkthroughDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    // Tells the delegate, the first time only: the delegate replaces this screen,
    // and a swipe goes on reporting offsets until the scroll view settles.
    void finish();

    std::shared_ptr<ui::Button> skipBtn_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<kits::ProgressPageControl> pageControl_;
    std::weak_ptr<WalkthroughDelegate> delegate_;
    bool finished_ = false;
    foundation::Bundle& bundle_;
};

}  // namespace QVSite
