#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/graphics/Color.h"
#include "ui/views/IndexPath.h"
#include "ui/views/View.h"

namespace ui {
class Image;
class TableView;
}  // namespace ui

namespace kits {

// A menu that drops over a host view: a list of entries along the top, a dimmed
// mask over the rest. Shown as a subview of the host and removed when hidden;
// a chosen entry is reported by its row. Main thread only.
class DropDownMenu : public ui::View {
public:
    struct Entry {
        std::string title;
        std::shared_ptr<ui::Image> image;  // drawn left of the title when set
    };
    using SelectionHandler = std::function<void(const ui::IndexPath& indexPath)>;

    explicit DropDownMenu(std::vector<Entry> entries);
    ~DropDownMenu() override;
    static std::shared_ptr<DropDownMenu> withTitles(const std::vector<std::string>& titles);
    static std::shared_ptr<DropDownMenu> withTitlesAndImages(
        const std::vector<std::pair<std::string, std::shared_ptr<ui::Image>>>& entries);

    std::string className() const override { return "DropDownMenu"; }

    const std::vector<Entry>& entries() const { return entries_; }

    // Settings.
    int rowHeight() const { return rowHeight_; }
    void setRowHeight(int height);
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    const std::string& fontName() const { return fontName_; }
    void setFontName(std::string name);
    const ui::Color& menuBackgroundColor() const { return menuBackgroundColor_; }
    void setMenuBackgroundColor(const ui::Color& color);
    const ui::Color& textColor() const { return textColor_; }
    void setTextColor(const ui::Color& color);
    const ui::Color& maskColor() const { return maskColor_; }
    void setMaskColor(const ui::Color& color);
    double maskAlpha() const { return maskAlpha_; }
    void setMaskAlpha(double alpha);
    // A check mark beside the entry chosen last.
    bool showsCheckmark() const { return showsCheckmark_; }
    void setShowsCheckmark(bool on);
    // Whether the list bounces when scrolled past its ends.
    bool bounces() const;
    void setBounces(bool on);
    // Whether choosing an entry also hides the menu.
    bool hidesOnSelection() const { return hidesOnSelection_; }
    void setHidesOnSelection(bool on) { hidesOnSelection_ = on; }
    // Whether showing and hiding fade.
    bool isAnimated() const { return animated_; }
    void setAnimated(bool on) { animated_ = on; }
    const ui::Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const ui::Color& color);
    void setSelectionHandler(SelectionHandler handler) { handler_ = std::move(handler); }

    // Covers the host's bounds, the list on top; hides by removing itself.
    void showFromView(const std::shared_ptr<ui::View>& host);
    void hide();
    bool isShown() const { return superview() != nullptr; }
    // The list's frame in the menu.
    ui::Rect listFrame() const;
    std::optional<std::size_t> chosenRow() const { return chosen_; }

    // A person's side: choosing the entry at row; tapping the dimmed mask (hides the menu).
    bool tapEntry(std::size_t row);
    bool tapMask();

    const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    void layoutSubviews() override;

private:
    class List;
    void choose(std::size_t row);
    void refresh();

    std::vector<Entry> entries_;
    int rowHeight_ = 44;
    double fontSize_ = 15;
    std::string fontName_;
    ui::Color menuBackgroundColor_ = ui::Color::white();
    ui::Color textColor_ = ui::Color::black();
    ui::Color maskColor_ = ui::Color::black();
    double maskAlpha_ = 0.3;
    bool showsCheckmark_ = false;
    bool hidesOnSelection_ = true;
    bool animated_ = true;
    ui::Color separatorColor_ = ui::Color(0.78, 0.78, 0.8);
    SelectionHandler handler_;
    std::optional<std::size_t> chosen_;
    std::shared_ptr<ui::View> mask_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<List> list_;
};

}  // namespace kits
