#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/graphics/Color.h"
#include "ui/text/Font.h"
#include "ui/views/View.h"

namespace ui {

class Image;
class Button;
class Label;
class NavigationItem;

// The bar at the top of a navigation controller. It is 44 points tall and
// sits under the 20-point status bar, whose strip it paints too. It shows the
// top item's title view (or title), its left items or a back button, and its
// right items.
class NavigationBar : public View {
public:
    static constexpr double barHeight = 44;
    // Outer margin of the first item on each side, and the gap between items.
    static constexpr double edgeMargin = 16;
    static constexpr double itemSpacing = 8;

    struct TitleTextAttributes {
        std::optional<Font> font;
        std::optional<Color> color;
    };

    explicit NavigationBar(Rect frame = {});
    std::string className() const override { return "NavigationBar"; }

    const std::optional<Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color);
    // A translucent bar lets the content run under it.
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    std::shared_ptr<const Image> backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<const Image> image);
    // Drawn along the bottom edge in place of the hairline; an empty image draws nothing.
    std::shared_ptr<const Image> shadowImage() const { return shadowImage_; }
    void setShadowImage(std::shared_ptr<const Image> image);
    const TitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(TitleTextAttributes attributes);

    // The stack's items, bottom to top.
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }

    // What the back button does (the navigation controller pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }
    // Called when a change moves the content under the bar (translucency).
    void setLayoutChangeHandler(std::function<void()> handler) { layoutChanged_ = std::move(handler); }

    // What the bar shows now: the back button (null when none), and the title
    // view or the label made for the title (null when neither).
    std::shared_ptr<Button> backButton() const { return backButton_; }
    std::shared_ptr<View> shownTitleView() const { return shownTitle_; }

    void layoutSubviews() override;
    void drawContent(Painter& painter) override;

protected:
    std::string describeDetails() const override;
    // A shown view that changes its size (a title label fitted to a new title) is placed again.
    void subviewSizeDidChange(View& subview) override;

private:
    void rebuild();

    std::optional<Color> barTintColor_;
    bool translucent_ = true;
    std::shared_ptr<const Image> backgroundImage_;
    std::shared_ptr<const Image> shadowImage_;
    TitleTextAttributes titleAttributes_;
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::function<void()> backAction_;
    std::function<void()> layoutChanged_;

    std::vector<std::shared_ptr<View>> shown_;  // every view the bar added for the top item
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<View> shownTitle_;
};

}  // namespace ui
