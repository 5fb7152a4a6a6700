/*
 * Shows pictures as full-width pages in a sideways scroll view and fetches them as they come near.
 * loadView() reads the number of pictures once, builds a page for each and ends with showPage(),
 * which is called again when a swipe comes to rest. showPage() moves the current index, rewrites
 * the counter and asks fetch() for three indexes; fetch() drops those out of range or already
 * asked for. presentFrom() hides the view behind the gallery and close() brings it back.
 */
#include "kits/GalleryViewController.h"

#include <algorithm>

#include "ui/controls/Button.h"
#include "ui/text/Font.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/controllers/Screen.h"

namespace kits {

// loadView() and presentFrom() call shared_from_this(), so the controller has to be owned by a
// shared_ptr, as it is here.
std::shared_ptr<GalleryViewController> GalleryViewController::create(
    int startIndex, std::weak_ptr<GalleryItemsDataSource> itemsDataSource,
    std::weak_ptr<GalleryDisplacedViewsDataSource> displacedViews, Configuration configuration) {
    return std::make_shared<GalleryViewController>(startIndex, std::move(itemsDataSource), std::move(displacedViews),
                                                   configuration);
}

GalleryViewController::GalleryViewController(int startIndex, std::weak_ptr<GalleryItemsDataSource> itemsDataSource,
                                             std::weak_ptr<GalleryDisplacedViewsDataSource> displacedViews,
                                             Configuration configuration)
    : startIndex_(startIndex),
      items_(std::move(itemsDataSource)),
      displaced_(std::move(displacedViews)),
      configuration_(configuration) {
    setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

void GalleryViewController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(configuration_.backgroundColor);
    setView(root);

    // The count is fixed from here on: pages, ranges and the counter rest on it. It stays 0 if the
    // data source is gone, and a negative count becomes 0.
    if (auto source = items_.lock()) count_ = std::max(0, source->itemCount());
    // Zero is handled apart because clamp needs a lower bound not above the upper one, and count_
    // - 1 would be -1. With five pictures a start of 9 becomes 4.
    current_ = count_ == 0 ? 0 : std::clamp(startIndex_, 0, count_ - 1);

    const double width = bounds.size.width;
    const double height = bounds.size.height;
    scroll_ = std::make_shared<ui::ScrollView>(bounds);
    scroll_->setPagingEnabled(true);
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(false);
    scroll_->setContentSize({width * count_, height});
    scroll_->setDelegate(std::static_pointer_cast<GalleryViewController>(shared_from_this()));
    root->addSubview(scroll_);
    for (int i = 0; i < count_; ++i) {
        // At a width of 320, page 2 starts at x = 640; the scroll offset set below for the start
        // page uses the same sum.
        auto page = std::make_shared<ui::ImageView>(ui::Rect{{width * i, 0}, {width, height}});
        page->setContentMode(ui::ContentMode::ScaleAspectFit);
        scroll_->addSubview(page);
        pages_.push_back(page);
    }
    scroll_->setContentOffset({width * current_, 0});

    counter_ = ui::Label::create({{0, height - 50}, {width, 20}});
    counter_->setTextColor(ui::Color(1, 1, 1, 1));
    counter_->setFont(ui::Font::system(15));
    counter_->setTextAlignment(ui::TextAlignment::Center);
    counter_->setHidden(!configuration_.showsCounter || count_ == 0);
    root->addSubview(counter_);

    close_ = ui::Button::create({{10, 24}, {44, 44}});
    close_->setTitle("×");
    close_->setTitleColor(ui::Color(1, 1, 1, 1));
    close_->titleLabel()->setFont(ui::Font::system(30));
    close_->setAccessibilityLabel(closeAccessibilityLabel);
    close_->addTarget(std::static_pointer_cast<GalleryViewController>(shared_from_this()),
                      &GalleryViewController::close, ui::ControlEventTouchUpInside);
    root->addSubview(close_);

    // Comes last, since it writes to the counter and to the pages made above.
    if (count_ > 0) showPage(current_);
}

void GalleryViewController::presentFrom(ui::ViewController& presenter) {
    // count_, current_ and pages_ get their values in loadView(), so it has to run before they are
    // read.
    loadViewIfNeeded();
    if (count_ > 0) {
        if (auto source = displaced_.lock()) {
            if (auto from = source->provideDisplacementItem(current_)) {
                // Until the picture arrives its page shows what the screen behind showed.
                if (!pages_[current_]->image()) pages_[current_]->setImage(from->image());
                // Kept in a member so that close(), or a presentation that fails, can show this
                // very view again, whatever page is current by then.
                from->setHidden(true);
                hiddenDisplacedView_ = from;
            }
        }
    }
    presenter.present(shared_from_this(), false);
    // A presenter that could not show the gallery keeps its view as it was.
    if (presenter.presentedViewController() != shared_from_this() && hiddenDisplacedView_) {
        hiddenDisplacedView_->setHidden(false);
        hiddenDisplacedView_.reset();
    }
}

void GalleryViewController::close() {
    if (hiddenDisplacedView_) {
        hiddenDisplacedView_->setHidden(false);
        hiddenDisplacedView_.reset();
    }
    dismiss(false);
}

std::shared_ptr<ui::ScrollView> GalleryViewController::scrollView() {
    loadViewIfNeeded();
    return scroll_;
}

std::shared_ptr<ui::ImageView> GalleryViewController::pageImageView(int index) {
    loadViewIfNeeded();
    if (index < 0 || index >= count_) return nullptr;
    return pages_[index];
}

std::shared_ptr<ui::Label> GalleryViewController::counterLabel() {
    loadViewIfNeeded();
    return counter_;
}

std::shared_ptr<ui::Button> GalleryViewController::closeButton() {
    loadViewIfNeeded();
    return close_;
}

void GalleryViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (count_ == 0) return;
    showPage(std::clamp(scrollView.currentPage(), 0, count_ - 1));
}

void GalleryViewController::showPage(int index) {
    current_ = index;
    updateCounter();
    // The page in view first, then its neighbours, so a swipe finds them ready.
    fetch(index);
    fetch(index + 1);
    // At the first of five pictures this is -1, which fetch() passes over; at the last, index + 1
    // is 5 and is passed over too.
    fetch(index - 1);
}

void GalleryViewController::fetch(int index) {
    if (index < 0 || index >= count_ || requested_.count(index)) return;
    auto source = items_.lock();
    if (!source) return;
    // Marked before asking, so a picture that never arrives is not asked for again. If the data
    // source is gone, the index stays unmarked.
    requested_.insert(index);
    fetched_.push_back(index);
    std::weak_ptr<ui::ImageView> page = pages_[index];
    source->provideGalleryItem(index).fetchImage([page](std::shared_ptr<ui::Image> image) {
        if (!image) return;
        if (auto view = page.lock()) view->setImage(std::move(image));
    });
}

void GalleryViewController::updateCounter() {
    counter_->setText(std::to_string(current_ + 1) + " / " + std::to_string(count_));
}

}  // namespace kits
