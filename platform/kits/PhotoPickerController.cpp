/*
 * Builds a screen of a top bar, a scrolling grid and a bottom bar, and keeps the choice as a list
 * of indices into the shared photo library. The choice changes in toggle alone, which then has
 * reload rebuild the grid, so marks, count and the stack button follow from selected_. A new photo
 * enters the library first and then takes the same path. Finishing and cancelling go to the
 * delegate, or close the picker when there is none.
 */
#include "kits/PhotoPickerController.h"

#include <algorithm>

#include "kits/PhotoLibrary.h"
#include "media/StillCamera.h"
#include "ui/controls/Button.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/controllers/Screen.h"
#include "ui/views/ScrollView.h"

namespace kits {

namespace {

constexpr double kBarHeight = 64;
// Left free at the top of the bar: title and cancel button share the 44 points below it.
constexpr double kStatusBarHeight = 20;
constexpr double kBottomBarHeight = 44;
constexpr int kColumns = 4;
constexpr double kGap = 4;
const ui::Color kTint = ui::Color::fromRGB(0x31C27C);

// Eight vertical colour bars, for when there is no camera picture.
std::shared_ptr<const ui::Image> generatedPicture(int width, int height) {
    static const std::uint32_t bars[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                         0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // x * 8 / width gives a bar from 0 to 7: at 640 wide each takes 80 pixels, so x = 79 is
        // still bar 0 and x = 80 is bar 1.
        for (int x = 0; x < width; ++x) pixels[std::size_t(y) * width + x] = bars[x * 8 / width];
    }
    return std::make_shared<ui::Image>(width, height, std::move(pixels));
}

std::shared_ptr<ui::Button> barButton(const std::string& title, ui::Rect frame) {
    auto button = ui::Button::create(frame);
    button->setTitle(title);
    button->setTitleColor(ui::Color::white());
    button->setTitleColor(ui::Color::gray(), ui::ControlStateDisabled);
    button->titleLabel()->setFont(ui::Font::system(16));
    button->setAccessibilityLabel(title);
    return button;
}

}  // namespace

std::string PhotoPickerController::pictureLabel(std::size_t index) { return "照片 " + std::to_string(index + 1); }

std::shared_ptr<const ui::Image> PhotoPickerController::takePicture() {
    if (auto still = media::StillCamera::capture(false, kCameraWidth, kCameraHeight)) return still;
    return generatedPicture(kCameraWidth, kCameraHeight);
}

PickedPictures PhotoPickerController::selectedPictures() const {
    const auto& pictures = PhotoLibrary::shared().pictures();
    PickedPictures chosen;
    for (std::size_t index : selected_) {
        // The library can be emptied after a pick, so indices past its end are left out and the
        // result may be shorter than selected_.
        if (index < pictures.size()) chosen.push_back(pictures[index]);
    }
    return chosen;
}

void PhotoPickerController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    const double width = bounds.size.width;
    const double height = bounds.size.height;
    auto root = ui::View::create(bounds);
    root->setBackgroundColor(ui::Color::white());

    auto bar = ui::View::create({0, 0, width, kBarHeight});
    bar->setBackgroundColor(ui::Color::fromRGB(0x22262B));
    root->addSubview(bar);
    auto title = ui::Label::create({80, kStatusBarHeight, width - 160, kBarHeight - kStatusBarHeight});
    title->setText(kTitle);
    title->setFont(ui::Font::boldSystem(17));
    title->setTextColor(ui::Color::white());
    title->setTextAlignment(ui::TextAlignment::Center);
    bar->addSubview(title);
    // Handlers hold the controller weakly: it owns the views and they own the handlers, so a
    // strong pointer would close a cycle and keep the picker alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto on = [weak](void (PhotoPickerController::*method)()) {
        return [weak, method](ui::Control&) {
            if (auto self = std::static_pointer_cast<PhotoPickerController>(weak.lock())) ((*self).*method)();
        };
    };
    auto cancelButton = barButton(kCancelTitle, {width - 70, kStatusBarHeight, 60, kBarHeight - kStatusBarHeight});
    cancelButton->addTarget(on(&PhotoPickerController::cancel), ui::ControlEventTouchUpInside);
    bar->addSubview(cancelButton);

    grid_ = ui::ScrollView::create({0, kBarHeight, width, height - kBarHeight - kBottomBarHeight});
    root->addSubview(grid_);

    auto bottom = ui::View::create({0, height - kBottomBarHeight, width, kBottomBarHeight});
    bottom->setBackgroundColor(ui::Color::fromRGB(0x22262B));
    root->addSubview(bottom);
    stackButton_ = barButton(kStackTitle, {10, 0, 60, kBottomBarHeight});
    stackButton_->addTarget(on(&PhotoPickerController::tapStack), ui::ControlEventTouchUpInside);
    bottom->addSubview(stackButton_);
    countLabel_ = ui::Label::create({width - 110, 10, 24, 24});
    countLabel_->setFont(ui::Font::system(14));
    countLabel_->setTextColor(ui::Color::white());
    countLabel_->setTextAlignment(ui::TextAlignment::Center);
    countLabel_->setBackgroundColor(kTint);
    countLabel_->layer().cornerRadius = 12;
    bottom->addSubview(countLabel_);
    doneButton_ = barButton(kDoneTitle, {width - 80, 0, 70, kBottomBarHeight});
    doneButton_->setTitleColor(kTint);
    doneButton_->addTarget(on(&PhotoPickerController::finish), ui::ControlEventTouchUpInside);
    bottom->addSubview(doneButton_);

    setView(root);
    // Comes last because reload uses the grid, the stack button and the count label made above.
    reload();
}

void PhotoPickerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Picks up pictures that were added to the library while the picker was off screen.
    reload();
}

void PhotoPickerController::reload() {
    // The grid stands for all the widgets used below, since loadView makes them together.
    if (!grid_) return;
    // auto copies the list, so removing cells cannot disturb the loop.
    const auto cells = grid_->subviews();
    for (const auto& cell : cells) cell->removeFromSuperview();
    // Four columns have five gaps: in a grid 320 wide a cell's side is (320 - 20) / 4 = 75.
    const double side = (grid_->frame().size.width - kGap * (kColumns + 1)) / kColumns;
    // Cells fill row by row. With a side of 75, cell 5 is in column 1 of row 1, so its corner lies
    // at 4 + 79 = 83 both ways.
    auto frameAt = [side](std::size_t cell) {
        return ui::Rect{kGap + double(cell % kColumns) * (side + kGap), kGap + double(cell / kColumns) * (side + kGap),
                        side, side};
    };
    std::weak_ptr<ViewController> weak = weak_from_this();

    auto camera = ui::Button::create(frameAt(0));
    camera->setTitle(std::string(kCameraTitle));
    camera->setTitleColor(ui::Color::darkGray());
    camera->setBackgroundColor(ui::Color::fromRGB(0xE5E5E5));
    camera->setAccessibilityLabel(kCameraTitle);
    camera->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<PhotoPickerController>(weak.lock())) self->takePhoto();
        },
        ui::ControlEventTouchUpInside);
    grid_->addSubview(camera);

    const auto& pictures = PhotoLibrary::shared().pictures();
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        // Cell 0 is the camera's, so a picture sits one cell past its library index.
        auto cell = ui::Button::create(frameAt(index + 1));
        cell->setBackgroundImage(pictures[index]);
        cell->setAccessibilityLabel(pictureLabel(index));
        cell->addTarget(
            [weak, index](ui::Control&) {
                if (auto self = std::static_pointer_cast<PhotoPickerController>(weak.lock())) self->toggle(index);
            },
            ui::ControlEventTouchUpInside);
        auto chosen = std::find(selected_.begin(), selected_.end(), index);
        if (chosen != selected_.end()) {
            auto mark = ui::Label::create({side - 26, 4, 22, 22});
            // The mark shows the place in the order of choice, not in the library: with selected_
            // = {4, 2}, picture 2 is marked "2".
            mark->setText(std::to_string(chosen - selected_.begin() + 1));
            mark->setFont(ui::Font::system(13));
            mark->setTextColor(ui::Color::white());
            mark->setTextAlignment(ui::TextAlignment::Center);
            mark->setBackgroundColor(kTint);
            mark->layer().cornerRadius = 11;
            // Lets a tap on the mark reach the cell below it, so the picture can be unpicked there
            // too.
            mark->setUserInteractionEnabled(false);
            cell->addSubview(mark);
        }
        grid_->addSubview(cell);
    }
    // Rounds up with the camera's cell counted in: 3 pictures give 7 / 4 = 1 row, 4 pictures give
    // 8 / 4 = 2.
    const std::size_t rows = (pictures.size() + kColumns) / kColumns;
    grid_->setContentSize({grid_->frame().size.width, kGap + double(rows) * (side + kGap)});

    // The done button is left enabled, as finishing with nothing chosen is allowed.
    const bool any = !selected_.empty();
    stackButton_->setEnabled(any);
    countLabel_->setHidden(!any);
    countLabel_->setText(std::to_string(selected_.size()));
}

void PhotoPickerController::toggle(std::size_t index) {
    auto chosen = std::find(selected_.begin(), selected_.end(), index);
    if (chosen != selected_.end()) {
        // Later picks move up: taking 4 out of {4, 2, 7} leaves {2, 7}, and picture 2 is now
        // marked "1".
        selected_.erase(chosen);
    } else if (int(selected_.size()) < maxImagesCount_) {
        selected_.push_back(index);
    } else if (maxImagesCount_ == 1) {
        // This also cuts a longer choice, made before the maximum was lowered to 1, down to the
        // new pick.
        selected_ = {index};
    }
    reload();
}

void PhotoPickerController::takePhoto() {
    auto& library = PhotoLibrary::shared();
    // takePicture does not return null, which addPicture would drop, so the library's last index
    // is this picture's. When the choice is full the photo still stays in the library.
    library.addPicture(takePicture());
    // The new picture is picked at once, as far as there is room for it.
    toggle(library.pictures().size() - 1);
}

void PhotoPickerController::finish() {
    auto chosen = selectedPictures();
    if (auto delegate = delegate_.lock()) {
        delegate->photoPickerControllerDidFinishPicking(*this, chosen);
    } else {
        dismiss(true);
    }
}

void PhotoPickerController::cancel() {
    if (auto delegate = delegate_.lock()) {
        delegate->photoPickerControllerDidCancel(*this);
    } else {
        dismiss(true);
    }
}

// Without a delegate nothing happens, unlike finish and cancel, since the picker has no preview of
// its own.
void PhotoPickerController::tapStack() {
    if (selected_.empty()) return;
    if (auto delegate = delegate_.lock()) delegate->photoPickerControllerDidTapStack(*this, selectedPictures());
}

}  // namespace kits
