/*
 * Runs the voice recorder screen: one recording at a time, written to a file that is then kept,
 * cut, deleted or handed to the delegate. startRecording opens the file and starts a repeating
 * timer; each tick brings the file up to the clock, and stopRecording writes the rest and closes
 * it. recording_ and finishedPath_ hold the state: a file in progress is at currentPath_, and
 * finishedPath_ is set only once that file has been closed without error. The methods that change
 * this state end in refresh, which derives labels and buttons from it.
 */
#include "kits/AudioRecorderController.h"

#include <algorithm>
#include <cstdio>

#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/Sandbox.h"
#include "foundation/Uuid.h"
#include "kits/AudioCropController.h"
#include "media/AudioFileRecorder.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/text/Font.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Screen.h"
#include "ui/controllers/Toolbar.h"

namespace kits {

namespace {
void removeFile(const std::string& path) {
    // The error_code form doesn't throw, which matters because the destructor calls this too. A
    // file that is already gone is no error.
    std::error_code error;
    std::filesystem::remove(path, error);
}
const ui::Color kBackground = ui::Color::fromRGB(0x1C1C1E);
const ui::Color kRecordingColor = ui::Color::fromRGB(0xFF3B30);
}  // namespace

AudioRecorderController::AudioRecorderController() : recorder_(std::make_unique<media::AudioFileRecorder>()) {
    setTitle(kTitle);
}

AudioRecorderController::~AudioRecorderController() {
    // Stopped first, so that no tick is left scheduled for a screen that is going away. A finished
    // file is not removed here, since the delegate may have been given its path.
    if (timer_) timer_->invalidate();
    // A recording that was never handed over goes with the screen.
    if (recording_) {
        recorder_->close();
        removeFile(currentPath_);
    }
}

std::filesystem::path AudioRecorderController::recordingDirectory() const {
    // Asked anew for each recording and each cut, so a changed directory affects later files and
    // doesn't move existing ones.
    return directory_ ? *directory_ : foundation::Sandbox::tmp();
}

std::string AudioRecorderController::clockText(double seconds) {
    const int whole = int(std::max(0.0, seconds));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
    return text;
}

double AudioRecorderController::elapsed() const {
    double seconds = std::chrono::duration<double>(dispatch::MainQueue::shared().now() - started_).count();
    // Capping here means a late tick can't overrun the limit: with a limit of 60 and a tick at
    // 60.2, this gives 60, which still meets the >= test in tick.
    if (maximumRecordDuration_ > 0) seconds = std::min(seconds, maximumRecordDuration_);
    return std::max(0.0, seconds);
}

double AudioRecorderController::recordedDuration() const {
    // The finished length is kept apart from the recorder because a cut changes it without the
    // recorder taking part.
    return recording_ ? recorder_->duration() : finishedDuration_;
}

void AudioRecorderController::setBarStyle(BarStyle style) {
    barStyle_ = style;
    applyBarStyle();
}

void AudioRecorderController::applyBarStyle() {
    // Before the screen is in a navigation controller there is nothing to colour; the style is
    // stored, and viewWillAppear applies it later.
    auto navigation = navigationController();
    if (!navigation) return;
    const bool dark = barStyle_ != BarStyle::standard;
    // An empty tint for the standard style takes back a colour that an earlier dark style set.
    const std::optional<ui::Color> tint =
        dark ? std::optional<ui::Color>(ui::Color(0, 0, 0, barStyle_ == BarStyle::blackTranslucent ? 0.8 : 1))
             : std::nullopt;
    navigation->navigationBar()->setBarTintColor(tint);
    navigation->navigationBar()->setTitleTextAttributes(
        {std::nullopt, dark ? std::optional<ui::Color>(ui::Color::white()) : std::nullopt});
    navigation->toolbar()->setBarTintColor(tint);
}

void AudioRecorderController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    const double width = bounds.size.width;
    const double middle = bounds.size.height / 2;
    auto root = ui::View::create(bounds);
    root->setBackgroundColor(kBackground);

    timeLabel_ = ui::Label::create({0, middle - 60, width, 70});
    timeLabel_->setFont(ui::Font::system(56));
    timeLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(timeLabel_);

    limitLabel_ = ui::Label::create({0, middle + 16, width, 24});
    limitLabel_->setFont(ui::Font::system(15));
    limitLabel_->setTextColor(ui::Color::lightGray());
    limitLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(limitLabel_);

    statusLabel_ = ui::Label::create({0, middle + 48, width, 24});
    statusLabel_->setFont(ui::Font::system(15));
    statusLabel_->setTextColor(ui::Color::lightGray());
    statusLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(statusLabel_);

    // The bar items' handlers hold the screen weakly, as the screen owns doneItem_ and a strong
    // pointer back would keep both alive. While a handler runs, self keeps the screen from being
    // destroyed under it.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto on = [weak](void (AudioRecorderController::*method)()) {
        return [weak, method] {
            if (auto self = std::static_pointer_cast<AudioRecorderController>(weak.lock())) ((*self).*method)();
        };
    };
    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withTitle(kCancelTitle, on(&AudioRecorderController::cancel)));
    doneItem_ = ui::BarButtonItem::withTitle(kDoneTitle, on(&AudioRecorderController::done));
    navigationItem()->setRightBarButtonItem(doneItem_);
    setView(root);
    refresh();
}

void AudioRecorderController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Back from the cutting screen, which needs no toolbar.
    if (auto navigation = navigationController()) navigation->setToolbarHidden(false);
    applyBarStyle();
    refresh();
}

void AudioRecorderController::refresh() {
    // Stands for all the labels and doneItem_: loadView creates every one of them before it calls
    // refresh.
    if (!timeLabel_) return;
    timeLabel_->setText(clockText(recordedDuration()));
    timeLabel_->setTextColor(recording_ ? kRecordingColor : ui::Color::white());
    limitLabel_->setText(maximumRecordDuration_ > 0 ? "最长 " + clockText(maximumRecordDuration_) : "");
    statusLabel_->setText(status_);
    // Also enabled while recording, because done stops the recording itself before handing it
    // over.
    doneItem_->setEnabled(recording_ || finishedPath_.has_value());

    auto navigation = navigationController();
    if (!navigation) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto on = [weak](void (AudioRecorderController::*method)()) {
        return [weak, method] {
            if (auto self = std::static_pointer_cast<AudioRecorderController>(weak.lock())) ((*self).*method)();
        };
    };
    // The toolbar items are built again on each refresh, so their titles and enabled states follow
    // recording_ and finishedPath_ without separate updates.
    auto record = ui::BarButtonItem::withTitle(recording_ ? kStopTitle : kRecordTitle,
                                               on(&AudioRecorderController::toggleRecording));
    auto remove = ui::BarButtonItem::withTitle(kDeleteTitle, on(&AudioRecorderController::discard));
    remove->setEnabled(!recording_ && finishedPath_.has_value());
    std::vector<std::shared_ptr<ui::BarButtonItem>> items{ui::BarButtonItem::flexibleSpace(), record,
                                                          ui::BarButtonItem::flexibleSpace(), remove};
    if (allowCropping_) {
        auto cut = ui::BarButtonItem::withTitle(kCropTitle, on(&AudioRecorderController::crop));
        cut->setEnabled(!recording_ && finishedPath_.has_value());
        // With cropping the order is cut, space, record, space, delete; without it the bar starts
        // with the space.
        items.insert(items.begin(), cut);
    }
    navigation->toolbar()->setItems(std::move(items));
}

void AudioRecorderController::toggleRecording() {
    if (recording_) {
        stopRecording();
    } else {
        startRecording();
    }
}

void AudioRecorderController::startRecording() {
    // A new recording replaces the finished one.
    if (finishedPath_) removeFile(*finishedPath_);
    finishedPath_.reset();
    finishedDuration_ = 0;
    std::error_code error;
    const auto directory = recordingDirectory();
    std::filesystem::create_directories(directory, error);
    // A new name for each recording keeps it from writing over a file that was handed out earlier.
    currentPath_ = (directory / ("recording-" + foundation::Uuid::generate() + ".m4a")).string();
    // An empty string means the file is open. A folder that could not be created isn't reported
    // above; only the result of open decides.
    if (auto why = recorder_->open(currentPath_); !why.empty()) return fail(why);
    recording_ = true;
    // Taken after open, so the time spent opening the file doesn't count as recorded.
    started_ = dispatch::MainQueue::shared().now();
    status_ = kRecordingText;
    std::weak_ptr<ViewController> weak = weak_from_this();
    timer_ =
        dispatch::MainQueue::shared().scheduleTimer(dispatch::seconds(kTick), true, [weak](dispatch::Timer& timer) {
            auto self = std::static_pointer_cast<AudioRecorderController>(weak.lock());
            // With the screen gone, the repeating timer ends itself.
            if (!self) return timer.invalidate();
            self->tick();
        });
    refresh();
}

void AudioRecorderController::tick() {
    if (!recording_) return;
    const double seconds = elapsed();
    // The argument is the total time since the start, not the step since the last tick, so a
    // delayed tick makes up for what it missed.
    if (auto why = recorder_->recordUntil(seconds); !why.empty()) return fail(why);
    if (maximumRecordDuration_ > 0 && seconds >= maximumRecordDuration_) return stopRecording();
    refresh();
}

void AudioRecorderController::stopRecording() {
    // Makes the call harmless when nothing is being recorded, which done relies on.
    if (!recording_) return;
    if (timer_) timer_->invalidate();
    timer_.reset();
    const double seconds = elapsed();
    // Writes what came after the last tick: stopped at 3.1 seconds with the last tick at 3.0, the
    // file still gets the remaining 0.1.
    std::string why = recorder_->recordUntil(seconds);
    recording_ = false;
    // Closed here only if the last write worked, so that the first error is the one reported.
    // Otherwise fail closes the recorder.
    if (why.empty()) why = recorder_->close();
    if (!why.empty()) return fail(why);
    finishedPath_ = currentPath_;
    finishedDuration_ = recorder_->duration();
    status_ = kFinishedText;
    refresh();
}

// The common way out when opening, writing or closing fails. The reason goes to the console and
// the screen shows kFailedText. The partial file is removed, and finishedDuration_ is already 0
// because startRecording cleared it.
void AudioRecorderController::fail(const std::string& why) {
    foundation::Console::print("recorder: " + why);
    if (timer_) timer_->invalidate();
    timer_.reset();
    // After a failed open or close the recorder may not be open, so this is asked first.
    if (recorder_->isOpen()) recorder_->close();
    if (!currentPath_.empty()) removeFile(currentPath_);
    recording_ = false;
    finishedPath_.reset();
    status_ = kFailedText;
    refresh();
}

void AudioRecorderController::discard() {
    // A running recording is left alone; cancel has to end it and clear recording_ before it calls
    // this.
    if (recording_) return;
    if (finishedPath_) removeFile(*finishedPath_);
    finishedPath_.reset();
    finishedDuration_ = 0;
    recorder_ = std::make_unique<media::AudioFileRecorder>();
    status_ = kReadyText;
    refresh();
}

void AudioRecorderController::crop() {
    auto navigation = navigationController();
    if (recording_ || !finishedPath_ || !navigation) return;
    // The cut gets a file of its own, so the recording stays whole until the cut has been saved,
    // and remains if the user goes back without saving.
    const auto destination = (recordingDirectory() / ("recording-" + foundation::Uuid::generate() + ".m4a")).string();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto cutter = std::make_shared<AudioCropController>(
        *finishedPath_, finishedDuration_, destination, [weak](const std::string& path, double seconds) {
            auto self = std::static_pointer_cast<AudioRecorderController>(weak.lock());
            // Nobody is left to take over the cut, so its file is removed rather than left behind.
            if (!self) return removeFile(path);
            // The cut replaces the whole recording.
            if (self->finishedPath_) removeFile(*self->finishedPath_);
            // From here on the cut is the finished recording, so it can be cut again, deleted or
            // handed over like any other.
            self->finishedPath_ = path;
            self->finishedDuration_ = seconds;
            self->refresh();
        });
    // Hidden for the cutting screen; viewWillAppear shows it again on the way back.
    navigation->setToolbarHidden(true);
    navigation->pushViewController(cutter, true);
}

void AudioRecorderController::done() {
    stopRecording();
    // Empty when nothing was recorded or when stopping failed, and then the delegate isn't called.
    // On success the screen doesn't close itself here, unlike cancel without a delegate.
    if (!finishedPath_) return;
    if (auto delegate = delegate_.lock()) delegate->audioRecorderControllerDidFinish(*this, *finishedPath_);
}

void AudioRecorderController::cancel() {
    // Doesn't use stopRecording, which would write the last part and keep the file as finished,
    // only for it to be thrown away.
    if (recording_) {
        if (timer_) timer_->invalidate();
        timer_.reset();
        recorder_->close();
        recording_ = false;
        removeFile(currentPath_);
    }
    // Removes a finished recording if there is one, and puts the screen back in its ready state.
    discard();
    // With a delegate, closing the screen is left to it; without one the screen dismisses itself.
    if (auto delegate = delegate_.lock()) {
        delegate->audioRecorderControllerDidCancel(*this);
    } else {
        dismiss(true);
    }
}

}  // namespace kits
