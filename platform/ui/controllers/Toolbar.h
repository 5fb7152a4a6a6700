#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/graphics/Color.h"
#include "ui/views/View.h"

namespace ui {

class BarButtonItem;

// The bar along the bottom of a navigation controller. Its items run from
// left to right; flexible spaces share what is left over.
class Toolbar : public View {
public:
    static constexpr double barHeight = 44;
    static constexpr double edgeMargin = 16;
    static constexpr double itemSpacing = 8;

    explicit Toolbar(Rect frame = {});
    std::string className() const override { return "Toolbar"; }

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    const std::optional<Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color) { barTintColor_ = std::move(color); }

    // Called when a change moves the content above the bar (translucency).
    void setLayoutChangeHandler(std::function<void()> handler) { layoutChanged_ = std::move(handler); }

    void layoutSubviews() override;
    void drawContent(Painter& painter) override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> shown_;
    bool translucent_ = true;
    std::optional<Color> barTintColor_;
    std::function<void()> layoutChanged_;
};

}  // namespace ui
