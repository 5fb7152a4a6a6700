/*
 * Builds a paged strip of pictures with page dots and a skip button above it. viewDidLoad runs the
 * three setup steps in order; from then on each scroll report updates the dots and the button from
 * the horizontal offset. A tap on the button and a scroll past the last page both end in finish,
 * which guards against a second notice.
 */
#include "QVSite/Chrome/WalkthroughViewController.h"

#include "QVSite/Chrome/AppFont.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"

namespace QVSite {

namespace {
const ui::Color kDotGrey{186.0 / 255, 186.0 / 255, 186.0 / 255, 1};
const ui::Color kSkipGrey{165.0 / 255, 165.0 / 255, 165.0 / 255, 0.3};
}  // namespace

WalkthroughViewController::WalkthroughViewController(const Environment& environment)
    : skipBtn_(ui::Button::create()),
      scrollView_(ui::ScrollView::create()),
      pageControl_(kits::ProgressPageControl::create()),
      bundle_(environment.bundle) {}

void WalkthroughViewController::viewDidLoad() {
    AppViewController::viewDidLoad();
    // Must come first: it counts the pages into pageNumber, which the page control reads, and adds
    // the scroll view beneath the dots and the button.
    setupScrollView();
    setupPageControl();
    setupSkip();
}

void WalkthroughViewController::setupScrollView() {
    const ui::Rect bounds = view()->bounds();
    const double W = bounds.size.width;
    const double H = bounds.size.height;
    view()->addSubview(scrollView_);
    scrollView_->setFrame(bounds);
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setBounces(false);
    scrollView_->setDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));

    if (auto count = bundle_.infoInteger("QVWalkthroughCount")) {
        for (int64_t i = 1; i <= *count; ++i) {
            auto image = ui::Image::named("walkthrough" + std::to_string(i - 1));
            // Stops at the first missing picture, so the pages stay contiguous: with a count of 4
            // and no "walkthrough2", two pages are built.
            if (!image) break;
            auto page = std::make_shared<ui::ImageView>(ui::Rect{static_cast<double>(i - 1) * W, 0, W, H});
            page->setImage(image);
            scrollView_->addSubview(page);
            ++pageNumber;
        }
        foundation::Console::print("pageNumber " + std::to_string(pageNumber));
    }
    // One point past the pages, so that a swipe on the last page can move beyond it.
    scrollView_->setContentSize({W * pageNumber + 1, H});
}

void WalkthroughViewController::setupPageControl() {
    const ui::Rect bounds = view()->bounds();
    pageControl_->setFrame({0, bounds.size.height - 39, bounds.size.width, 9});
    view()->addSubview(pageControl_);
    pageControl_->setNumberOfPages(pageNumber);
    pageControl_->setRadius(3.5);
    pageControl_->setBorderWidth(0.5);
    pageControl_->setTintColor(kDotGrey);
    pageControl_->setCurrentPageTintColor(kDotGrey);
}

void WalkthroughViewController::setupSkip() {
    const ui::Rect bounds = view()->bounds();
    view()->addSubview(skipBtn_);
    // Stays hidden until a scroll report finds the last page current.
    skipBtn_->setHidden(true);
    skipBtn_->setFrame({bounds.size.width - 67.5, bounds.size.height - 62.5, 50, 34});
    skipBtn_->setTitle("跳过");
    skipBtn_->setTitleColor(ui::Color::white());
    skipBtn_->titleLabel()->setFont(appFont(15));
    skipBtn_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    skipBtn_->layer().cornerRadius = 2.5;
    skipBtn_->setBackgroundColor(kSkipGrey);
    skipBtn_->addTarget(std::static_pointer_cast<WalkthroughViewController>(shared_from_this()),
                        &WalkthroughViewController::skip, ui::ControlEventTouchUpInside);
}

void WalkthroughViewController::scrollViewDidScroll(ui::ScrollView&) {
    const double x = scrollView_->contentOffset().x;
    const double W = view()->bounds().size.width;
    // Without a width the division below has no meaningful result.
    if (W <= 0) return;
    pageControl_->setProgress(x / W);
    const int pages = pageControl_->numberOfPages();
    skipBtn_->setHidden(pageControl_->currentPage() != pages - 1);
    // With 3 pages of width 375 the content is 1126 wide, so the offset can reach 751. Resting on
    // the last page gives 750, which does not pass the limit; the one extra point does.
    if (W * (pages - 1) < x) finish();
}

void WalkthroughViewController::skip() { finish(); }

void WalkthroughViewController::finish() {
    auto delegate = delegate_.lock();
    // A missing delegate leaves finished_ unset, so one that is set later can still be told.
    if (!delegate || finished_) return;
    // Set before the call, so that a scroll report arriving during it does nothing.
    finished_ = true;
    delegate->skipWalkthrough();
}

}  // namespace QVSite
