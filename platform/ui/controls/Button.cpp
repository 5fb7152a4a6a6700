/*
 * Keeps titles, title colours and images in one map per kind, keyed by control state, and resolves
 * them into a single label and image view. Changing a title, colour or image, or the control's
 * state, runs refresh(), which pushes the resolved values to the two subviews and asks for layout.
 * layoutSubviews() then places them side by side within the content insets, while sizeThatFits()
 * measures the same resolved content. The background image has no subview: drawContent() looks it
 * up and paints it.
 */
#include "ui/controls/Button.h"

#include "ui/graphics/Painter.h"

namespace ui {

Button::Button(Rect frame, ButtonType type) : Control(frame), type_(type) {
    imageView_ = std::make_shared<ImageView>();
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::system(type == ButtonType::System ? 15 : 18));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncatingMiddle);
    addSubview(imageView_);
    addSubview(titleLabel_);
    // Must come last, since refresh() dereferences both subviews.
    refresh();
}

// The exact state is tried first. With values for normal (0) and selected (4), a selected and
// highlighted control (5) misses on 5, skips disabled because that bit is clear, and gets the
// value for 4. Pairs inside a triple are not tried: state 7 never looks at 5.
template <class T>
std::optional<T> Button::lookup(const std::map<std::uint32_t, T>& values, std::uint32_t state) {
    if (auto it = values.find(state); it != values.end()) return it->second;
    // A combined state falls back to its single parts (selected before highlighted), then to normal.
    for (auto part : {ControlStateDisabled, ControlStateSelected, ControlStateHighlighted}) {
        if (state & part) {
            if (auto it = values.find(part); it != values.end()) return it->second;
        }
    }
    if (auto it = values.find(ControlStateNormal); it != values.end()) return it->second;
    return std::nullopt;
}

// No title removes the entry, so the state falls back again. An empty string is stored as a value
// and hides the label in that state, even when normal has a title.
void Button::setTitle(std::optional<std::string> title, std::uint32_t state) {
    if (title) {
        titles_[state] = std::move(*title);
    } else {
        titles_.erase(state);
    }
    refresh();
}

void Button::setTitleColor(std::optional<Color> color, std::uint32_t state) {
    if (color) {
        titleColors_[state] = *color;
    } else {
        titleColors_.erase(state);
    }
    refresh();
}

// Null erases the entry, so the map holds no null images and a null lookup result means that no
// fall-back had one.
void Button::setImage(std::shared_ptr<const Image> image, std::uint32_t state) {
    if (image) {
        images_[state] = std::move(image);
    } else {
        images_.erase(state);
    }
    refresh();
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, std::uint32_t state) {
    if (image) {
        backgroundImages_[state] = std::move(image);
    } else {
        backgroundImages_.erase(state);
    }
}

std::optional<std::string> Button::titleForState(std::uint32_t state) const { return lookup(titles_, state); }

// An explicit colour wins, including one inherited from normal. Otherwise a System button derives
// it from the tint: disabled is tested first, so a disabled and highlighted button is gray, and
// highlighting cuts a tint alpha of 1 to 0.2.
Color Button::titleColorForState(std::uint32_t state) const {
    if (auto c = lookup(titleColors_, state)) return *c;
    if (type_ == ButtonType::System) {
        Color tint = tintColor();
        if (state & ControlStateDisabled) return Color::gray();
        return (state & ControlStateHighlighted) ? tint.withAlpha(tint.alpha * 0.2) : tint;
    }
    return Color::white();
}

std::shared_ptr<const Image> Button::imageForState(std::uint32_t state) const {
    return lookup(images_, state).value_or(nullptr);
}

std::shared_ptr<const Image> Button::backgroundImageForState(std::uint32_t state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

void Button::setContentEdgeInsets(EdgeInsets insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::stateDidChange() { refresh(); }

void Button::refresh() {
    auto title = currentTitle();
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setTextColor(currentTitleColor());
    // The hidden flag also tells layoutSubviews() and sizeThatFits() to count the title as zero
    // size.
    titleLabel_->setHidden(!title || title->empty());
    auto image = currentImage();
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    setNeedsLayout();
}

void Button::layoutSubviews() {
    Rect content = insetRect(bounds(), contentInsets_);
    auto image = currentImage();
    Size imageSize = image ? image->size() : Size{};
    Size titleSize = titleLabel_->isHidden() ? Size{} : titleLabel_->sizeThatFits({});
    // The title gives up width first when both do not fit.
    titleSize.width = std::max(0.0, std::min(titleSize.width, content.width() - imageSize.width));
    titleSize.height = std::min(titleSize.height, content.height());
    // With content 100 wide, an image of 30 and a title wanting 90, the title is cut to 70 and the
    // total is 100. An image wider than the content keeps its width and leaves the title 0.
    double total = imageSize.width + titleSize.width;

    double x;
    double shift;  // how much of an inset's left-right difference moves the part
    switch (contentHorizontalAlignment()) {
        case ContentHorizontalAlignment::Left:
            x = content.minX();
            shift = 1;
            break;
        case ContentHorizontalAlignment::Right:
            x = content.maxX() - total;
            shift = 1;
            break;
        // Fill lands here too and is placed like Center. The shift is half because insetting a
        // rectangle by 10 on one side moves its centre by only 5.
        default:
            x = content.midX() - total / 2;
            shift = 0.5;
            break;
    }
    // Takes the part's own height, so image and title are aligned vertically each on its own.
    auto y = [&](double h) {
        switch (contentVerticalAlignment()) {
            case ContentVerticalAlignment::Top:
                return content.minY();
            case ContentVerticalAlignment::Bottom:
                return content.maxY() - h;
            default:
                return content.midY() - h / 2;
        }
    };
    Rect imageFrame{x, y(imageSize.height), imageSize.width, imageSize.height};
    // These insets move the image without resizing it. When centred, left 8 and right -8 move it
    // by (8 + 8) * 0.5 = 8.
    imageFrame = imageFrame.offsetBy((imageInsets_.left - imageInsets_.right) * shift,
                                     (imageInsets_.top - imageInsets_.bottom) / 2);
    // Starts from the image's place before its insets were applied, so moving the image does not
    // drag the title along.
    Rect titleFrame{x + imageSize.width, y(titleSize.height), titleSize.width, titleSize.height};
    titleFrame = titleFrame.offsetBy((titleInsets_.left - titleInsets_.right) * shift,
                                     (titleInsets_.top - titleInsets_.bottom) / 2);
    imageView_->setFrame(imageFrame);
    titleLabel_->setFrame(titleFrame);
}

// The proposed size is ignored. An image of 20x20 beside a title of 50x18 gives 70x20, and content
// insets of 5 on each side make it 80x30. Image and title insets add nothing, as they only shift
// the parts.
Size Button::sizeThatFits(Size) const {
    auto image = currentImage();
    Size imageSize = image ? image->size() : Size{};
    Size titleSize = titleLabel_->isHidden() ? Size{} : titleLabel_->sizeThatFits({});
    Size s{imageSize.width + titleSize.width, std::max(imageSize.height, titleSize.height)};
    if (auto bg = currentBackgroundImage()) {
        s.width = std::max(s.width, bg->size().width);
        s.height = std::max(s.height, bg->size().height);
    }
    return {s.width + contentInsets_.left + contentInsets_.right,
            s.height + contentInsets_.top + contentInsets_.bottom};
}

void Button::drawContent(Painter& painter) {
    // Covers the whole bounds; the content insets do not apply here.
    if (auto bg = currentBackgroundImage()) painter.drawImage(*bg, bounds(), ContentMode::ScaleToFill);
}

std::string Button::describeDetails() const {
    std::string d = "title=" + quoteForDescription(currentTitle().value_or(""));
    if (!isEnabled()) d += " disabled";
    if (isSelected()) d += " selected";
    return d;
}

}  // namespace ui
