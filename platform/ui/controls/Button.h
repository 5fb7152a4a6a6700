#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/controls/Control.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"

namespace ui {

enum class ButtonType { Custom, System };

// A control showing a background image, an image and a title chosen by its state.
// A state without its own value shows the normal state's.
class Button : public Control {
public:
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> create(Rect frame = {}, ButtonType type = ButtonType::Custom) {
        return std::make_shared<Button>(frame, type);
    }
    std::string className() const override { return "Button"; }

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, std::uint32_t state = ControlStateNormal);
    void setTitleColor(std::optional<Color> color, std::uint32_t state = ControlStateNormal);
    void setImage(std::shared_ptr<const Image> image, std::uint32_t state = ControlStateNormal);
    void setBackgroundImage(std::shared_ptr<const Image> image, std::uint32_t state = ControlStateNormal);

    // What `state` shows, with the fall-back to normal.
    std::optional<std::string> titleForState(std::uint32_t state) const;
    Color titleColorForState(std::uint32_t state) const;
    std::shared_ptr<const Image> imageForState(std::uint32_t state) const;
    std::shared_ptr<const Image> backgroundImageForState(std::uint32_t state) const;

    // What the current state shows.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<const Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The subviews showing the title and the image; their font and the like may be set.
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets insets);

    // Places the image and then the title side by side in the content rectangle.
    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    void drawContent(Painter& painter) override;

protected:
    void stateDidChange() override;
    std::string describeDetails() const override;

private:
    template <class T>
    static std::optional<T> lookup(const std::map<std::uint32_t, T>& values, std::uint32_t state);
    void refresh();

    ButtonType type_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::map<std::uint32_t, std::string> titles_;
    std::map<std::uint32_t, Color> titleColors_;
    std::map<std::uint32_t, std::shared_ptr<const Image>> images_;
    std::map<std::uint32_t, std::shared_ptr<const Image>> backgroundImages_;
    EdgeInsets contentInsets_;
    EdgeInsets imageInsets_;
    EdgeInsets titleInsets_;
};

}  // namespace ui
