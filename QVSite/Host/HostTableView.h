#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ui/text/AttributedString.h"
#include "ui/views/TableView.h"
#include "ui/views/View.h"

namespace QVSite {

// The host's chat list: a transparent column of ready-made lines over the camera picture.
// It keeps the newest 200 lines and shows the newest after every add.
class HostTableView : public ui::View, public ui::TableViewDataSource {
public:
    static constexpr std::size_t maximumMessages = 200;
    static constexpr double estimatedRowHeight = 21.5;

    static std::shared_ptr<HostTableView> create(ui::Rect frame = {});
    // Use create(): the table is wired up there.
    explicit HostTableView(ui::Rect frame);
    std::string className() const override { return "HostTableView"; }

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // Oldest first.
    const std::vector<ui::AttributedString>& messages() const { return messages_; }

    // Appends the line, drops the oldest beyond the cap, reloads and scrolls to the newest.
    void addMessage(ui::AttributedString message);
    // Shows the last row, animated; never scrolls above the top.
    void scrollToBottom();

    std::size_t numberOfRows(ui::TableView&, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    void build();
    void trimMessages();

    std::shared_ptr<ui::TableView> tableView_;
    std::vector<ui::AttributedString> messages_;
};

}  // namespace QVSite
