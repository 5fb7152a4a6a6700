/*
 * Lets the user pick a movie from the photo library or make one on a camera screen, and hands its
 * file URL to the delegate. loadView() chooses between a notice, a list of rows and the camera
 * screen. A chosen row goes straight to hand(). A shot passes from toggleShooting() to
 * finishShot(), which has a movie of the measured length written on another thread, then back on
 * the main queue to shotWritten() and hand(). The flags shooting_ and writing_ separate the phases
 * of the record button, and closed_ marks a cancelled picker whose late movie has no taker.
 */
#include "kits/MediaPickerController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "dispatch/MainQueue.h"
#include "foundation/Sandbox.h"
#include "foundation/Url.h"
#include "foundation/Uuid.h"
#include "kits/PhotoLibrary.h"
#include "media/MovieWriter.h"
#include "media/StillCamera.h"
#include "ui/controls/Button.h"
#include "ui/text/Font.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/controllers/Screen.h"

namespace kits {

namespace {

constexpr double kBarHeight = 64;
constexpr double kStatusBarHeight = 20;
constexpr double kRowHeight = 52;
constexpr int kMovieWidth = 320;
constexpr int kMovieHeight = 240;

// A path without a slash comes back whole; "/a/b.mp4" gives "b.mp4".
std::string fileName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fractions are dropped: 75.9 becomes 75 and shows as 01:15. Minutes are not wrapped into hours,
// so 6000 seconds shows as 100:00.
std::string clockText(double seconds) {
    const int whole = int(seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
    return text;
}

}  // namespace

// A delegate that overrides this takes over the dismissal as well, since cancel() dismisses the
// picker itself only when there is no delegate.
void MediaPickerControllerDelegate::mediaPickerControllerDidCancel(MediaPickerController& picker) {
    picker.dismiss(true);
}

MediaPickerController::~MediaPickerController() {
    if (shotTimer_) shotTimer_->invalidate();
}

// Finds out by taking a 16 by 16 still, so each call for the camera really uses it. Other sources
// count as available even when the library holds no movies.
bool MediaPickerController::isSourceTypeAvailable(SourceType type) {
    if (type != SourceType::camera) return true;
    return media::StillCamera::capture(false, 16, 16) != nullptr;
}

std::string MediaPickerController::movieLabel(std::size_t index) { return "视频 " + std::to_string(index + 1); }

bool MediaPickerController::offersMovies() const {
    return std::find(mediaTypes_.begin(), mediaTypes_.end(), movieType) != mediaTypes_.end();
}

void MediaPickerController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    const double width = bounds.size.width;
    auto root = ui::View::create(bounds);
    root->setBackgroundColor(sourceType_ == SourceType::camera ? ui::Color::black() : ui::Color::white());

    auto bar = ui::View::create({0, 0, width, kBarHeight});
    bar->setBackgroundColor(ui::Color::fromRGB(0xF7F7F7));
    root->addSubview(bar);
    auto title = ui::Label::create({80, kStatusBarHeight, width - 160, kBarHeight - kStatusBarHeight});
    title->setText(kLibraryTitle);
    title->setFont(ui::Font::boldSystem(17));
    title->setTextAlignment(ui::TextAlignment::Center);
    bar->addSubview(title);
    auto cancelButton = ui::Button::create({width - 70, kStatusBarHeight, 60, kBarHeight - kStatusBarHeight});
    cancelButton->setTitle(std::string(kCancelTitle));
    cancelButton->setTitleColor(ui::Color::fromRGB(0x007AFF));
    cancelButton->setAccessibilityLabel(kCancelTitle);
    // The handlers live in buttons that the controller's own view holds, so they refer back to it
    // weakly to avoid a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    cancelButton->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<MediaPickerController>(weak.lock())) self->cancel();
        },
        ui::ControlEventTouchUpInside);
    bar->addSubview(cancelButton);

    // Movies are all this picker can hand over, so without that type neither source is built and
    // only the notice appears.
    if (!offersMovies()) {
        auto none = ui::Label::create({16, kBarHeight + 40, width - 32, 30});
        none->setText(kNoMediaText);
        none->setTextAlignment(ui::TextAlignment::Center);
        none->setTextColor(ui::Color::gray());
        root->addSubview(none);
    } else if (sourceType_ == SourceType::camera) {
        buildCamera(*root, kBarHeight);
    } else {
        buildLibrary(*root, kBarHeight);
    }
    setView(root);
}

void MediaPickerController::buildLibrary(ui::View& root, double top) {
    const double width = root.frame().size.width;
    const auto& movies = PhotoLibrary::shared().movies();
    if (movies.empty()) {
        auto none = ui::Label::create({16, top + 40, width - 32, 30});
        none->setText(kNoMediaText);
        none->setTextAlignment(ui::TextAlignment::Center);
        none->setTextColor(ui::Color::gray());
        root.addSubview(none);
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t index = 0; index < movies.size(); ++index) {
        // Rows start 52 points apart but are 51 high, which leaves a one-point line of the
        // background between them: with top at 64 they begin at 64, 116 and 168.
        auto row = ui::Button::create({0, top + double(index) * kRowHeight, width, kRowHeight - 1});
        row->setTitle(fileName(movies[index]));
        row->setTitleColor(ui::Color::black());
        row->setBackgroundColor(ui::Color::fromRGB(0xF2F2F2));
        row->setAccessibilityLabel(movieLabel(index));
        row->addTarget(
            [weak, index](ui::Control&) {
                if (auto self = std::static_pointer_cast<MediaPickerController>(weak.lock())) self->chooseMovie(index);
            },
            ui::ControlEventTouchUpInside);
        root.addSubview(row);
    }
}

void MediaPickerController::buildCamera(ui::View& root, double top) {
    const double width = root.frame().size.width;
    const double height = root.frame().size.height;
    // The multiplication has to come first: it is done in double, so a width of 320 gives 320 *
    // 240 / 320 = 240. The two integer constants divided on their own would give 0.
    auto preview = ui::ImageView::create({0, top, width, width * kMovieHeight / kMovieWidth});
    // One still taken while the view is built; nothing here refreshes it afterwards.
    preview->setImage(media::StillCamera::capture(false, kMovieWidth, kMovieHeight));
    root.addSubview(preview);

    shotLabel_ = ui::Label::create({16, height - 150, width - 32, 30});
    shotLabel_->setText(clockText(0));
    shotLabel_->setTextColor(ui::Color::white());
    shotLabel_->setTextAlignment(ui::TextAlignment::Center);
    root.addSubview(shotLabel_);

    recordButton_ = ui::Button::create({(width - 80) / 2, height - 110, 80, 80});
    recordButton_->setTitle(std::string(kRecordTitle));
    recordButton_->setTitleColor(ui::Color::white());
    recordButton_->setBackgroundColor(ui::Color::fromRGB(0xE02020));
    // Half of the 80-point side, which makes the button round.
    recordButton_->layer().cornerRadius = 40;
    recordButton_->setAccessibilityLabel(kRecordTitle);
    std::weak_ptr<ViewController> weak = weak_from_this();
    recordButton_->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<MediaPickerController>(weak.lock())) self->toggleShooting();
        },
        ui::ControlEventTouchUpInside);
    root.addSubview(recordButton_);
}

void MediaPickerController::chooseMovie(std::size_t index) {
    const auto& movies = PhotoLibrary::shared().movies();
    // The row kept only its index and the list is read anew at the tap, so the bound is checked
    // again here.
    if (index < movies.size()) hand(movies[index]);
}

// One button, three cases: a tap is ignored while a movie is being written, starts a shot when
// none is running, and otherwise ends the running one.
void MediaPickerController::toggleShooting() {
    if (writing_) return;
    auto& queue = dispatch::MainQueue::shared();
    if (!shooting_) {
        shooting_ = true;
        shotStart_ = queue.now();
        recordButton_->setTitle(std::string(kStopTitle));
        recordButton_->setAccessibilityLabel(kStopTitle);
        std::weak_ptr<ViewController> weak = weak_from_this();
        shotTimer_ = queue.scheduleTimer(dispatch::seconds(0.5), true, [weak](dispatch::Timer& timer) {
            auto self = std::static_pointer_cast<MediaPickerController>(weak.lock());
            // With the controller gone, the repeating timer ends itself.
            if (!self) return timer.invalidate();
            // Measured from the start time rather than by counting ticks, so late ticks add no
            // error to the clock.
            auto elapsed = std::chrono::duration<double>(dispatch::MainQueue::shared().now() - self->shotStart_);
            self->shotLabel_->setText(clockText(elapsed.count()));
        });
        return;
    }
    shooting_ = false;
    // The timer exists whenever shooting_ is true: both are set together, and cancel() clears the
    // flag when it stops the timer.
    shotTimer_->invalidate();
    shotTimer_.reset();
    const double seconds = std::chrono::duration<double>(queue.now() - shotStart_).count();
    // A very quick second tap is raised to the shortest length, so the movie and the clock may
    // show slightly more than the time measured.
    finishShot(std::max(seconds, kShortestShot));
}

void MediaPickerController::finishShot(double seconds) {
    // Stays set until shotWritten(), so no second shot can begin while this one is being written.
    writing_ = true;
    recordButton_->setEnabled(false);
    shotLabel_->setText(clockText(seconds));
    // The generated identifier gives each shot its own file, so a new one does not overwrite a
    // movie already handed out.
    const std::string path = (foundation::Sandbox::tmp() / ("movie-" + foundation::Uuid::generate() + ".mp4")).string();
    media::MovieWriter::Settings settings;
    settings.seconds = seconds;
    settings.width = kMovieWidth;
    settings.height = kMovieHeight;
    // The detached thread may outlive the picker, so it takes copies of the path and settings and
    // only a weak reference to the controller.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Encoding takes a while: the interface keeps going meanwhile.
    std::thread([weak, path, settings] {
        std::string error = media::MovieWriter::write(path, settings);
        // Back to the main queue, since what follows touches the views and reads closed_, which
        // cancel() sets there.
        dispatch::async([weak, path, error] {
            auto self = std::static_pointer_cast<MediaPickerController>(weak.lock());
            if (self && !self->closed_) {
                self->shotWritten(path, error);
            } else if (error.empty()) {
                // The picker was cancelled or released while the movie was being written, so
                // nobody will receive the file and it is deleted.
                std::remove(path.c_str());
            }
        });
    }).detach();
}

void MediaPickerController::shotWritten(const std::string& path, const std::string& error) {
    // The button is restored before the error is looked at, so after a failure the user can shoot
    // again.
    writing_ = false;
    recordButton_->setTitle(std::string(kRecordTitle));
    recordButton_->setAccessibilityLabel(kRecordTitle);
    recordButton_->setEnabled(true);
    if (!error.empty()) {
        shotLabel_->setText(kCameraFailedText);
        return;
    }
    hand(path);
}

// Does not dismiss the picker; closing it after a pick is left to the delegate.
void MediaPickerController::hand(const std::string& path) {
    MediaInfo info{{mediaTypeKey, movieType}, {mediaURLKey, foundation::fileUrlString(path)}};
    if (auto delegate = delegate_.lock()) delegate->mediaPickerControllerDidFinishPicking(*this, info);
}

void MediaPickerController::cancel() {
    if (shotTimer_) shotTimer_->invalidate();
    // Cancelling during a shot leaves no file behind, because writing begins only when the shot is
    // stopped with the button.
    shooting_ = false;
    // Set before the delegate is told, so a write that ends later is discarded even if the
    // delegate keeps the picker alive.
    closed_ = true;
    if (auto delegate = delegate_.lock()) {
        delegate->mediaPickerControllerDidCancel(*this);
    } else {
        dismiss(true);
    }
}

}  // namespace kits
