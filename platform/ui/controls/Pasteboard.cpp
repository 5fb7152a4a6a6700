/*
 * Holds either a text or an image for the whole process; each write drops the other kind and
 * raises the change count, even when nothing was stored.
 */
#include "ui/controls/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard board;
    return board;
}

void Pasteboard::setString(std::optional<std::string> text) {
    string_ = std::move(text);
    image_.reset();
    ++changeCount_;
}

void Pasteboard::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    string_.reset();
    ++changeCount_;
}

void Pasteboard::clear() {
    string_.reset();
    image_.reset();
    ++changeCount_;
}

}  // namespace ui
