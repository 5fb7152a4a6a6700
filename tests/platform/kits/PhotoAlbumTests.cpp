/*
 * Saves pictures to a photo album and checks both the result given to the completion callback and
 * the files left behind. Successful saves go through the system album under a temporary home
 * folder, while a driver album provides refused access and a folder that cannot be written. Each
 * save goes through one helper, which also checks that the callback comes later from the main
 * queue and never inside the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "dispatch/MainQueue.h"
#include "kits/PhotoAlbum.h"
#include "kits/SystemPhotoAlbum.h"
#include "support/PhotoAlbumDriver.h"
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
    // The callback writes to a local through a reference, so the queue has to be drained before
    // this returns. The picture is passed on as it is, so a null one reaches the album too.
    static Saved save(PhotoAlbum& album, std::shared_ptr<ui::Image> image) {
        Saved saved;
        album.writeImageToSavedPhotosAlbum(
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
    // The running system's album: under the sandbox's home, and nobody refuses.
    kits::SystemPhotoAlbum album(dispatch::MainQueue::shared());
    auto red = ui::Image::fromColor(ui::Color(1, 0, 0, 1), {30, 20});
    auto blue = ui::Image::fromColor(ui::Color(0, 0, 1, 1), {10, 10});
    EXPECT_FALSE(save(album, red).error);
    auto second = save(album, blue);
    EXPECT_FALSE(second.error);
    // Compares pointers: the callback hands back the very image that was saved, not a copy decoded
    // from the file.
    EXPECT_EQ(second.image, blue);

    auto pictures = album.savedPictures();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].parent_path(), home.path() / "Media" / "DCIM");
    auto first = ui::Image::fromFile(pictures[0].string());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (ui::Size{30, 20}));
    // Compared as 8-bit values, since the colour has been through an image file.
    EXPECT_EQ(first->pixelAt(5, 5).rgba8(), ui::Color(1, 0, 0, 1).rgba8());
    EXPECT_EQ(ui::Image::fromFile(pictures[1].string())->size(), (ui::Size{10, 10}));
}

TEST_F(PhotoAlbumTest, RefusedAccessAWriteFailureAndNoPictureFailTheSave) {
    auto picture = ui::Image::fromColor(ui::Color(0, 1, 0, 1), {4, 4});
    testsupport::PhotoAlbumDriver album;
    album.setAccessGranted(false);
    auto denied = save(album, picture);
    ASSERT_TRUE(denied.error);
    EXPECT_EQ(denied.error->code, PhotoAlbum::errorDenied);

    // Access is granted again so that the missing picture further down is what fails the save, not
    // the earlier refusal.
    album.setAccessGranted(true);
    // A file where the album's folder should be: nothing can be written there.
    const auto blocked = home.path() / "blocked";
    { std::ofstream(blocked) << "x"; }
    testsupport::PhotoAlbumDriver blockedAlbum(blocked);
    auto unwritable = save(blockedAlbum, picture);
    ASSERT_TRUE(unwritable.error);
    EXPECT_EQ(unwritable.error->code, PhotoAlbum::errorWriteFailed);

    auto nothing = save(album, nullptr);
    ASSERT_TRUE(nothing.error);
    EXPECT_EQ(nothing.error->code, PhotoAlbum::errorNoPicture);
    // Neither the refused save nor the one without a picture left a file in this album.
    EXPECT_TRUE(album.savedPictures().empty());
}
