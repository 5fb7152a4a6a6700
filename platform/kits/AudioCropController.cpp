/*
 * Lets the user choose the start and end of a recording and writes that part to a new file.
 * loadView builds two rows of step buttons whose taps go through move, which keeps the range
 * valid, and then refresh, which shows it. save passes the range to the trimmer, then calls the
 * saved_ callback and pops the screen. The source file is only passed to the trimmer as input;
 * what becomes of it is up to the callback.
 */
#include "kits/AudioCropController.h"

#include <algorithm>
#include <cstdio>

#include "media/AudioTrimmer.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/text/Font.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controllers/Screen.h"

namespace kits {

namespace {

const ui::Color kBackground = ui::Color::fromRGB(0x1C1C1E);

std::string clockText(double seconds) {
    // Fractions are dropped and negative times count as zero: 75.9 gives "01:15". Minutes aren't
    // wrapped into hours, so 3725 gives "62:05".
    const int whole = int(std::max(0.0, seconds));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
    return text;
}

}  // namespace

// Starts with the whole recording selected, from 0 to duration. The duration must not be negative,
// as move uses it as the upper bound of a clamp.
AudioCropController::AudioCropController(std::string path, double duration, std::string destination, Saved saved)
    : path_(std::move(path)),
      duration_(duration),
      destination_(std::move(destination)),
      saved_(std::move(saved)),
      end_(duration) {
    setTitle(kTitle);
}

void AudioCropController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    const double width = bounds.size.width;
    auto root = ui::View::create(bounds);
    root->setBackgroundColor(kBackground);
    // The buttons' handlers hold the screen weakly: it owns the view that owns them, so a strong
    // pointer would keep it alive for ever.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<AudioCropController>(weak.lock()); };

    auto row = [&](double top, std::shared_ptr<ui::Label>& label, const char* earlier, const char* later,
                   bool isStart) {
        label = ui::Label::create({16, top, width - 32, 30});
        label->setFont(ui::Font::system(20));
        label->setTextColor(ui::Color::white());
        label->setTextAlignment(ui::TextAlignment::Center);
        root->addSubview(label);
        // Two buttons of 100 with a gap of 20 take up 220, so starting 110 left of the middle
        // centres the pair.
        double left = width / 2 - 110;
        for (const auto& choice : {std::pair{earlier, -kStep}, std::pair{later, kStep}}) {
            const auto title = choice.first;
            const auto by = choice.second;
            auto button = ui::Button::create({left, top + 40, 100, 36});
            button->setTitle(std::string(title));
            button->setTitleColor(ui::Color::white());
            button->setBackgroundColor(ui::Color::fromRGB(0x3A3A3C));
            button->layer().cornerRadius = 6;
            button->setAccessibilityLabel(title);
            button->addTarget(
                [self, by, isStart](ui::Control&) {
                    // move gets a reference to the field itself, so one handler serves both edges.
                    if (auto screen = self()) screen->move(isStart ? screen->start_ : screen->end_, by);
                },
                ui::ControlEventTouchUpInside);
            root->addSubview(button);
            left += 120;
        }
    };
    row(140, startLabel_, kStartEarlier, kStartLater, true);
    row(260, endLabel_, kEndEarlier, kEndLater, false);

    statusLabel_ = ui::Label::create({16, 380, width - 32, 24});
    statusLabel_->setTextColor(ui::Color::lightGray());
    statusLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(statusLabel_);

    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withTitle(kSaveTitle, [self] {
        if (auto screen = self()) screen->save();
    }));
    setView(root);
    refresh();
}

void AudioCropController::move(double& edge, double by) {
    const double before = edge;
    edge = std::clamp(edge + by, 0.0, duration_);
    // The kept part never shrinks below the shortest one.
    if (end_ - start_ < std::min(kShortest, duration_)) edge = before;
    refresh();
}

void AudioCropController::refresh() {
    if (!startLabel_) return;
    startLabel_->setText("开始 " + clockText(start_));
    endLabel_->setText("结束 " + clockText(end_));
}

void AudioCropController::save() {
    // An empty string means success. On failure the screen stays open with the chosen range, so
    // the user can change it or try again.
    if (auto error = media::AudioTrimmer::trim(path_, destination_, start_, end_); !error.empty()) {
        statusLabel_->setText(kFailedText);
        return;
    }
    // Runs before the pop, so the recorder already holds the cut when it appears again.
    if (saved_) saved_(destination_, end_ - start_);
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace kits
