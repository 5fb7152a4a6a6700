#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "QVSite/Live/LiveMessage.h"
#include "ui/views/TableView.h"
#include "ui/views/View.h"

namespace kits {
class ImageCache;
}
namespace ui {
class Screen;
}

namespace QVSite {

// The visitors' chat list: a table of speech-bubble rows on a light grey
// ground that keeps the newest rows and follows the newest one. It knows
// nothing of the messaging service: the chat panel hands it finished lines.
// Its rows fetch the avatars through images, and each is sized for the
// screen's width when it is added.
class AudienceTableView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr std::size_t maximumRows = 200;

    static std::shared_ptr<AudienceTableView> create(kits::ImageCache& images, const ui::Screen& screen,
                                                     ui::Rect frame = {});
    // Use create(); the table is set up there.
    AudienceTableView(kits::ImageCache& images, const ui::Screen& screen, ui::Rect frame);
    std::string className() const override { return "AudienceTableView"; }

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // Oldest first; never more than maximumRows.
    const std::vector<std::shared_ptr<LiveMessage>>& messageArray() const { return messageArray_; }

    // Adds one row made of the line, the avatar (an address, or empty or
    // "live_avatar" for the built-in one) and the kind; the oldest rows beyond
    // the limit go, and the list scrolls to the new row.
    void addMessage(const ui::AttributedString& text, const std::string& avatarUrl, LiveMessageType type);
    // Makes the last row visible, animated.
    void scrollToBottom();

    std::size_t numberOfRows(ui::TableView&, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    void build();
    void trimMessages();

    kits::ImageCache& images_;
    const ui::Screen& screen_;
    std::shared_ptr<ui::TableView> tableView_;
    std::vector<std::shared_ptr<LiveMessage>> messageArray_;
};

}  // namespace QVSite
