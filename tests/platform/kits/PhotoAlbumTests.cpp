#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "dispatch/MainQueue.h"
#include "kits/PhotoAlbum.h"
#include "support/TemporaryHome.h"
#include "ui/graphics/Image.h"

using kits::PhotoAlbum;

namespace {

struct Saved {
    bool called = false;
    std::shared_ptr<ui::Image> image;
    std::optional<PhotoAlbum::Error> error;
};

class PhotoAlbumTest : public testing::Test {
protected:
    void SetUp() override { PhotoAlbum::shared().reset(); }
    void TearDown() override { PhotoAlbum::shared().reset(); }

    Saved save(std::shared_ptr<ui::Image> image) {
        Saved saved;
        PhotoAlbum::shared().writeImageToSavedPhotosAlbum(
            image, [&saved](std::shared_ptr<ui::Image> written, std::optional<PhotoAlbum::Error> error) {
                saved.called = true;
                saved.image = std::move(written);
                saved.error = error;
            });
        EXPECT_FALSE(saved.called);  // always later, on the main queue
        dispatch::MainQueue::shared().drain();
        EXPECT_TRUE(saved.called);
        return saved;
    }

    testsupport::TemporaryHome home;
};

}  // namespace

TEST_F(PhotoAlbumTest, SavedPicturesLandInTheAlbumInOrderAndDecodeAsSaved) {
    auto red = ui::Image::fromColor(ui::Color(1, 0, 0, 1), {30, 20});
    auto blue = ui::Image::fromColor(ui::Color(0, 0, 1, 1), {10, 10});
    EXPECT_FALSE(save(red).error);
    auto second = save(blue);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(second.image, blue);

    auto pictures = PhotoAlbum::shared().savedPictures();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].parent_path(), home.path() / "Media" / "DCIM");
    auto first = ui::Image::fromFile(pictures[0].string());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (ui::Size{30, 20}));
    EXPECT_EQ(first->pixelAt(5, 5).rgba8(), ui::Color(1, 0, 0, 1).rgba8());
    EXPECT_EQ(ui::Image::fromFile(pictures[1].string())->size(), (ui::Size{10, 10}));
}

TEST_F(PhotoAlbumTest, RefusedAccessAWriteFailureAndNoPictureFailTheSave) {
    auto picture = ui::Image::fromColor(ui::Color(0, 1, 0, 1), {4, 4});
    PhotoAlbum::shared().setAccessGranted(false);
    auto denied = save(picture);
    ASSERT_TRUE(denied.error);
    EXPECT_EQ(denied.error->code, PhotoAlbum::errorDenied);

    PhotoAlbum::shared().setAccessGranted(true);
    // A file where the album's folder should be: nothing can be written there.
    const auto blocked = home.path() / "blocked";
    { std::ofstream(blocked) << "x"; }
    PhotoAlbum::shared().setFolder(blocked);
    auto unwritable = save(picture);
    ASSERT_TRUE(unwritable.error);
    EXPECT_EQ(unwritable.error->code, PhotoAlbum::errorWriteFailed);

    PhotoAlbum::shared().setFolder(std::nullopt);
    auto nothing = save(nullptr);
    ASSERT_TRUE(nothing.error);
    EXPECT_EQ(nothing.error->code, PhotoAlbum::errorNoPicture);
    EXPECT_TRUE(PhotoAlbum::shared().savedPictures().empty());
}
