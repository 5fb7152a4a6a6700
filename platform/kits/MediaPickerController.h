#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/Clock.h"
#include "kits/MediaPickerControllerDelegate.h"
#include "ui/controllers/ViewController.h"

namespace dispatch {
class Timer;
}
namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace kits {

// The system's media picker, for movies: from the photo library a movie of the library, from
// the camera a movie shot with the media layer's synthetic camera and microphone, written as
// H.264 and AAC in MP4 into the sandbox's tmp folder. The shooting time runs on the main
// queue's clock. Other media types are not offered: the picker then shows nothing to choose.
class MediaPickerController : public ui::ViewController {
public:
    enum class SourceType : int64_t { photoLibrary = 0, camera = 1, savedPhotosAlbum = 2 };

    static constexpr const char* movieType = "public.movie";
    static constexpr const char* imageType = "public.image";
    // The keys of the hand-over.
    static constexpr const char* mediaTypeKey = "UIImagePickerControllerMediaType";
    static constexpr const char* mediaURLKey = "UIImagePickerControllerMediaURL";

    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kLibraryTitle = "视频";
    static constexpr const char* kRecordTitle = "录制";
    static constexpr const char* kStopTitle = "停止";
    static constexpr const char* kNoMediaText = "没有可选的视频";
    static constexpr const char* kCameraFailedText = "无法拍摄";
    // The shortest movie the camera leaves, however quickly the shot is stopped.
    static constexpr double kShortestShot = 1.0;

    static std::shared_ptr<MediaPickerController> create() { return std::make_shared<MediaPickerController>(); }
    ~MediaPickerController() override;
    std::string className() const override { return "MediaPickerController"; }

    static bool isSourceTypeAvailable(SourceType type);

    SourceType sourceType() const { return sourceType_; }
    void setSourceType(SourceType type) { sourceType_ = type; }
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    void setDelegate(std::weak_ptr<MediaPickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The accessibility label of the library's movie at index (from 0): "视频 1" for the first.
    static std::string movieLabel(std::size_t index);
    bool isShooting() const { return shooting_; }

    void loadView() override;

private:
    bool offersMovies() const;
    void buildLibrary(ui::View& root, double top);
    void buildCamera(ui::View& root, double top);
    void chooseMovie(std::size_t index);
    void toggleShooting();
    void finishShot(double seconds);
    void shotWritten(const std::string& path, const std::string& error);
    void hand(const std::string& path);
    void cancel();

    SourceType sourceType_ = SourceType::photoLibrary;
    std::vector<std::string> mediaTypes_{imageType};
    std::weak_ptr<MediaPickerControllerDelegate> delegate_;
    bool shooting_ = false;
    bool writing_ = false;
    bool closed_ = false;  // cancelled: a shot still being written is thrown away
    dispatch::TimePoint shotStart_{};
    std::shared_ptr<dispatch::Timer> shotTimer_;
    std::shared_ptr<ui::Button> recordButton_;
    std::shared_ptr<ui::Label> shotLabel_;
};

}  // namespace kits
