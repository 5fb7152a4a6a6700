#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kits/PhotoPickerControllerDelegate.h"
#include "ui/controllers/ViewController.h"

namespace ui {
class Button;
class Label;
class ScrollView;
}  // namespace ui

namespace kits {

// The picture picker: the photo library as a grid led by a camera cell, a person picks up to
// maxImagesCount pictures and presses "完成". The camera takes a still with the media layer's
// synthetic camera (a generated test picture when that gives none) and adds it to the library.
class PhotoPickerController : public ui::ViewController {
public:
    static constexpr const char* kTitle = "相机胶卷";
    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kDoneTitle = "完成";
    static constexpr const char* kStackTitle = "预览";
    static constexpr const char* kCameraTitle = "拍照";
    static constexpr int kCameraWidth = 640;
    static constexpr int kCameraHeight = 480;

    static std::shared_ptr<PhotoPickerController> create() { return std::make_shared<PhotoPickerController>(); }
    std::string className() const override { return "PhotoPickerController"; }

    void setDelegate(std::weak_ptr<PhotoPickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    // At least 1. With 1, a new pick replaces the earlier one; otherwise picks past it are refused.
    int maxImagesCount() const { return maxImagesCount_; }
    void setMaxImagesCount(int count) { maxImagesCount_ = count < 1 ? 1 : count; }

    // The library's pictures that are chosen, in the order chosen.
    PickedPictures selectedPictures() const;
    // The accessibility label of the library's picture at index (from 0): "照片 1" for the first.
    static std::string pictureLabel(std::size_t index);
    // The camera's picture, or the generated one when the camera gives none.
    static std::shared_ptr<const ui::Image> takePicture();

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void toggle(std::size_t index);
    void takePhoto();
    void finish();
    void cancel();
    void tapStack();
    void reload();

    std::weak_ptr<PhotoPickerControllerDelegate> delegate_;
    int maxImagesCount_ = 9;
    std::vector<std::size_t> selected_;
    std::shared_ptr<ui::ScrollView> grid_;
    std::shared_ptr<ui::Button> stackButton_;
    std::shared_ptr<ui::Button> doneButton_;
    std::shared_ptr<ui::Label> countLabel_;
};

}  // namespace kits
