/*
 * Presents the photo picker over a library of three known pictures and works it through a driver
 * that taps pictures, the camera and the buttons. Selections are compared with the fixture's own
 * image pointers, so both identity and order count. The library is shared by the whole process and
 * is emptied before and after each test. With a delegate the picker reports and stays open, and
 * without one it closes itself.
 */
#include <gtest/gtest.h>

#include "kits/PhotoLibrary.h"
#include "kits/PhotoPickerController.h"
#include "support/PhotoPickerDriver.h"
#include "support/UiTest.h"
#include "ui/graphics/Image.h"

using kits::PhotoLibrary;
using kits::PhotoPickerController;
using kits::PickedPictures;
using testsupport::PhotoPickerDriver;

namespace {

// Only records and never dismisses the picker, so tests can see that the picker stays up after
// reporting to a delegate.
struct PickerLog : kits::PhotoPickerControllerDelegate {
    std::vector<PickedPictures> finished;
    std::vector<PickedPictures> stacks;
    int cancels = 0;
    void photoPickerControllerDidFinishPicking(PhotoPickerController&, const PickedPictures& pictures) override {
        finished.push_back(pictures);
    }
    void photoPickerControllerDidCancel(PhotoPickerController&) override { ++cancels; }
    void photoPickerControllerDidTapStack(PhotoPickerController&, const PickedPictures& pictures) override {
        stacks.push_back(pictures);
    }
};

class PhotoPickerTest : public testsupport::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PhotoLibrary::shared().removeAll();
        // Three colours of one size, added in a fixed order, so that library[i] is the picture the
        // driver picks with index i.
        for (auto rgb : {0xFF0000, 0x00FF00, 0x0000FF}) {
            library.push_back(ui::Image::fromColor(ui::Color::fromRGB(rgb), {40, 30}));
            PhotoLibrary::shared().addPicture(library.back());
        }
        window = showInWindow(root);
    }
    void TearDown() override {
        PhotoLibrary::shared().removeAll();
        UiTest::TearDown();
    }
    std::shared_ptr<PhotoPickerController> present(int maxImages, bool withDelegate = true) {
        auto picker = PhotoPickerController::create();
        picker->setMaxImagesCount(maxImages);
        if (withDelegate) picker->setDelegate(delegate);
        root->present(picker, true);
        // The presentation is animated, so it has to settle before the driver can work on the
        // picker.
        settle();
        return picker;
    }

    std::vector<std::shared_ptr<const ui::Image>> library;
    std::shared_ptr<PickerLog> delegate = std::make_shared<PickerLog>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(PhotoPickerTest, DoneHandsOverThePicturesInTheOrderChosen) {
    present(9);
    ASSERT_TRUE(PhotoPickerDriver::pick(2));
    ASSERT_TRUE(PhotoPickerDriver::pick(0));
    ASSERT_TRUE(PhotoPickerDriver::pick(1));
    ASSERT_TRUE(PhotoPickerDriver::pick(1)) << "a second tap puts it back";
    // Reports the current selection without ending the picking, so Done can still follow. Both
    // must show picture 2 before picture 0, the order of the taps.
    ASSERT_TRUE(PhotoPickerDriver::tapStack());
    ASSERT_TRUE(PhotoPickerDriver::done());
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_EQ(delegate->finished[0], (PickedPictures{library[2], library[0]}));
    EXPECT_EQ(delegate->stacks, (std::vector<PickedPictures>{{library[2], library[0]}}));
    EXPECT_TRUE(PhotoPickerDriver::shown()) << "the delegate closes it";
}

TEST_F(PhotoPickerTest, TheLimitHolds) {
    // With room for one, a new pick replaces the earlier one; with room for two, a third is refused.
    auto single = present(1);
    ASSERT_TRUE(PhotoPickerDriver::pick(0));
    ASSERT_TRUE(PhotoPickerDriver::pick(2));
    EXPECT_EQ(single->selectedPictures(), (PickedPictures{library[2]}));
    // The first picker has to be gone before the second is presented from the same root, or the
    // driver could act on the wrong one.
    single->dismiss(false);
    settle();
    auto pair = present(2);
    // pick() returns true for the third picture as well: it reports the tap, not whether the
    // picture was taken. The refusal shows only in the selection, which keeps pictures 0 and 1.
    for (std::size_t i : {0, 1, 2}) ASSERT_TRUE(PhotoPickerDriver::pick(i));
    EXPECT_EQ(pair->selectedPictures(), (PickedPictures{library[0], library[1]}));
}

TEST_F(PhotoPickerTest, TheCameraAddsAStillToTheLibraryAndPicksIt) {
    auto picker = present(1);
    ASSERT_TRUE(PhotoPickerDriver::takePhoto());
    const auto& pictures = PhotoLibrary::shared().pictures();
    // Three pictures from the fixture plus the new still, which goes to the end.
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(pictures.back()->size(),
              ui::Size(PhotoPickerController::kCameraWidth, PhotoPickerController::kCameraHeight));
    EXPECT_EQ(picker->selectedPictures(), (PickedPictures{pictures.back()}));
    settle();
    // Labels count from zero, so 3 is the fourth picture. The grid must have been updated while
    // the picker was open.
    EXPECT_TRUE(ui::Probe::keyWindow().findByAccessibilityLabel(PhotoPickerController::pictureLabel(3)));
}

TEST_F(PhotoPickerTest, CancelAndDoneWithoutADelegateCloseThePicker) {
    present(1);
    ASSERT_TRUE(PhotoPickerDriver::cancel());
    EXPECT_EQ(delegate->cancels, 1);
    // Works after the cancel because the picker is still up. With nothing chosen, the delegate
    // gets one empty list instead of no call.
    EXPECT_TRUE(PhotoPickerDriver::done());
    EXPECT_EQ(delegate->finished, std::vector<PickedPictures>{PickedPictures{}}) << "done with nothing chosen";
    root->dismiss(false);
    settle();
    // Without a delegate both buttons must leave the root with nothing presented, which also lets
    // the second round present again.
    for (bool cancel : {true, false}) {
        present(1, false);
        ASSERT_TRUE(cancel ? PhotoPickerDriver::cancel() : PhotoPickerDriver::done());
        settle();
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}
