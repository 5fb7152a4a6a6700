#pragma once

#include <memory>
#include <string>

#include "ui/text/AttributedString.h"
#include "ui/text/Font.h"
#include "ui/views/ScrollView.h"
#include "ui/text/TextAlignment.h"

namespace ui {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
    // `range` counts UTF-16 units of the current text.
    virtual bool shouldChangeTextInRange(TextView&, TextRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
};

// Scrollable, wrapping, possibly editable text, inset from its edges.
class TextView : public ScrollView {
public:
    explicit TextView(Rect frame = {});
    static std::shared_ptr<TextView> create(Rect frame = {}) { return std::make_shared<TextView>(frame); }
    std::string className() const override { return "TextView"; }

    const std::string& text() const { return text_; }
    // Set by code: the delegate hears nothing.
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    // Around the text; the sides include the line padding.
    EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(EdgeInsets insets);

    std::shared_ptr<TextViewDelegate> textDelegate() const { return textDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<TextViewDelegate>& delegate);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Typing at the end through the delegate; an accepted change is reported with didChange.
    bool type(const std::string& text);
    bool deleteBackward();

    // The measured text wrapped at `size.width` (less the insets), plus the insets.
    Size sizeThatFits(Size size) const override;
    void drawContent(Painter& painter) override;

protected:
    void boundsSizeDidChange(Size oldSize) override;
    std::string describeDetails() const override;

private:
    bool replace(TextRange range, const std::string& replacement);
    void updateContentSize();

    std::string text_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    EdgeInsets inset_{8, 5, 8, 5};
    std::weak_ptr<TextViewDelegate> textDelegate_;
};

}  // namespace ui
