#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;

// The system-wide copy and paste board. Only the general board exists.
class Pasteboard {
public:
    static Pasteboard& general();

    std::optional<std::string> string() const { return string_; }
    // Setting a text replaces an image on the board, and the other way round.
    void setString(std::optional<std::string> text);

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);

    // How many times the board's content has changed.
    long changeCount() const { return changeCount_; }

    void clear();

private:
    Pasteboard() = default;
    std::optional<std::string> string_;
    std::shared_ptr<Image> image_;
    long changeCount_ = 0;
};

}  // namespace ui
