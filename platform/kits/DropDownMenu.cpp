/*
 * Shows a list of choices over a host view and reports the row picked. The settings of its look go
 * into fields, and refresh() hands them on to the table and the mask; the table then asks List for
 * rows, and List reads the menu's fields as they are at that moment. A pick runs from the table
 * through List to choose(), which marks the row, hides the menu if so set and calls the handler
 * last. Whether the menu is shown is read from its superview, so no flag can fall out of step.
 */
#include "kits/DropDownMenu.h"

#include <algorithm>

#include "ui/controllers/Animation.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/views/TableView.h"
#include "ui/views/TableViewCell.h"
#include "ui/controls/TapGestureRecognizer.h"

namespace kits {

namespace {
constexpr const char* kCellId = "DropDownMenuCell";
constexpr double kFadeDuration = 0.25;
}  // namespace

// The list's data source and delegate; holds the menu weakly.
class DropDownMenu::List : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit List(DropDownMenu& menu) : menu_(menu) {}

    std::size_t numberOfRows(ui::TableView&, std::size_t) override { return menu_.entries_.size(); }

    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCell(kCellId);
        const Entry& entry = menu_.entries_[indexPath.row];
        // A name that yields no font falls back to the system font at the same size.
        auto font = ui::Font::named(menu_.fontName_, menu_.fontSize_).value_or(ui::Font::system(menu_.fontSize_));
        cell->textLabel()->setFont(font);
        cell->textLabel()->setTextColor(menu_.textColor_);
        cell->textLabel()->setText(entry.title);
        // chosen_ holds no value until the first pick, and an empty optional equals no row, so
        // nothing is marked before then.
        bool marked = menu_.showsCheckmark_ && menu_.chosen_ == indexPath.row;
        if (marked) cell->textLabel()->setText("\u2713 " + entry.title);
        // Cells are reused, so a null image is set too; otherwise a picture from the cell's former
        // row would stay.
        cell->imageView()->setImage(entry.image);
        cell->setBackgroundColor(menu_.menuBackgroundColor_);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }

    double heightForRow(ui::TableView&, const ui::IndexPath&) override { return menu_.rowHeight_; }

    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override {
        table.deselectRow(indexPath);
        menu_.choose(indexPath.row);
    }

private:
    DropDownMenu& menu_;
};

// The mask goes in before the table so that the list lies above it. The cell class, data source
// and delegate are in place before refresh() makes the table reload.
DropDownMenu::DropDownMenu(std::vector<Entry> entries)
    : entries_(std::move(entries)),
      mask_(ui::View::create()),
      table_(ui::TableView::create()),
      list_(std::make_shared<List>(*this)) {
    addSubview(mask_);
    addSubview(table_);
    table_->registerClass<ui::TableViewCell>(kCellId);
    table_->setDataSource(list_);
    table_->setDelegate(list_);
    table_->setSeparatorStyle(ui::TableViewSeparatorStyle::SingleLine);
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { tapMask(); });
    mask_->addGestureRecognizer(tap);
    refresh();
}

DropDownMenu::~DropDownMenu() = default;

std::shared_ptr<DropDownMenu> DropDownMenu::withTitles(const std::vector<std::string>& titles) {
    std::vector<Entry> entries;
    for (const auto& title : titles) entries.push_back({title, nullptr});
    return std::make_shared<DropDownMenu>(std::move(entries));
}

std::shared_ptr<DropDownMenu> DropDownMenu::withTitlesAndImages(
    const std::vector<std::pair<std::string, std::shared_ptr<ui::Image>>>& entries) {
    std::vector<Entry> list;
    for (const auto& [title, image] : entries) list.push_back({title, image});
    return std::make_shared<DropDownMenu>(std::move(list));
}

void DropDownMenu::setRowHeight(int height) {
    // At least 1: a height of 0 or -5 becomes 1, so listFrame() never multiplies by zero or a
    // negative height.
    rowHeight_ = std::max(1, height);
    refresh();
}

void DropDownMenu::setFontSize(double size) {
    fontSize_ = size;
    refresh();
}

void DropDownMenu::setFontName(std::string name) {
    fontName_ = std::move(name);
    refresh();
}

void DropDownMenu::setMenuBackgroundColor(const ui::Color& color) {
    menuBackgroundColor_ = color;
    refresh();
}

void DropDownMenu::setTextColor(const ui::Color& color) {
    textColor_ = color;
    refresh();
}

void DropDownMenu::setMaskColor(const ui::Color& color) {
    maskColor_ = color;
    refresh();
}

void DropDownMenu::setMaskAlpha(double alpha) {
    maskAlpha_ = std::clamp(alpha, 0.0, 1.0);
    refresh();
}

void DropDownMenu::setShowsCheckmark(bool on) {
    showsCheckmark_ = on;
    refresh();
}

bool DropDownMenu::bounces() const { return table_->bounces(); }

void DropDownMenu::setBounces(bool on) { table_->setBounces(on); }

void DropDownMenu::setSeparatorColor(const ui::Color& color) {
    separatorColor_ = color;
    refresh();
}

void DropDownMenu::refresh() {
    table_->setRowHeight(rowHeight_);
    table_->setSeparatorColor(separatorColor_);
    table_->setBackgroundColor(menuBackgroundColor_);
    // The alpha goes into the colour; the fade works on the whole menu's alpha, so the two do not
    // overwrite each other.
    mask_->setBackgroundColor(maskColor_.withAlpha(maskAlpha_));
    table_->reloadData();
    setNeedsLayout();
}

// Three rows of 44 make a list 132 high. In a menu 480 high, twenty rows would need 880 and get
// 480.
ui::Rect DropDownMenu::listFrame() const {
    const ui::Rect b = bounds();
    double height = std::min(b.height(), static_cast<double>(rowHeight_) * static_cast<double>(entries_.size()));
    return {{0, 0}, {b.width(), height}};
}

void DropDownMenu::layoutSubviews() {
    mask_->setFrame(bounds());
    table_->setFrame(listFrame());
}

void DropDownMenu::showFromView(const std::shared_ptr<ui::View>& host) {
    if (!host) return;
    setFrame(host->bounds());
    host->addSubview(shared_from_this());
    layoutSubviews();
    table_->reloadData();
    if (!animated_) return;
    setAlpha(0);
    ui::animate(kFadeDuration, [this] { setAlpha(1); });
}

void DropDownMenu::hide() {
    if (!isShown()) return;
    if (!animated_) {
        removeFromSuperview();
        return;
    }
    // The fade ends later, so its last step holds the menu weakly and does nothing if it is gone
    // by then. Until that step the menu still counts as shown.
    std::weak_ptr<ui::View> weak = shared_from_this();
    ui::animate(
        kFadeDuration, [this] { setAlpha(0); },
        [weak](bool) {
            if (auto menu = weak.lock()) {
                menu->removeFromSuperview();
                // Back to opaque, as showing without animation does not touch the alpha.
                menu->setAlpha(1);
            }
        });
}

void DropDownMenu::choose(std::size_t row) {
    chosen_ = row;
    if (showsCheckmark_) table_->reloadData();
    // Hidden first, so that a handler which shows the menu again is not undone.
    if (hidesOnSelection_) hide();
    // Calls a copy, so a handler that sets another selection handler does not destroy itself while
    // it runs.
    if (auto handler = handler_) handler(ui::IndexPath{0, row});
}

bool DropDownMenu::tapEntry(std::size_t row) {
    if (!isShown() || row >= entries_.size()) return false;
    return table_->tapRow(ui::IndexPath{0, row});
}

bool DropDownMenu::tapMask() {
    if (!isShown()) return false;
    hide();
    return true;
}

}  // namespace kits
