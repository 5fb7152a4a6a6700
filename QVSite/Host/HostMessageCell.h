#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/text/AttributedString.h"
#include "ui/views/Label.h"
#include "ui/views/TableViewCell.h"

namespace QVSite {

// The reuse identifier of the host's chat rows.
inline constexpr char HostMessageCellIdentifier[] = "HostMessageCell";

// One row of the host's chat list: the line as wrapping text with a dark shadow, so it
// reads over the camera picture. All styling comes from the line itself.
class HostMessageCell : public ui::TableViewCell {
public:
    HostMessageCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    std::string className() const override { return "HostMessageCell"; }

    const std::optional<ui::AttributedString>& message() const { return message_; }
    // Shows the line in the label.
    void setMessage(std::optional<ui::AttributedString> message);
    const std::shared_ptr<ui::Label>& label() const { return label_; }

    // The label sits on the cell itself, not on its content view: the row is as tall as the
    // wrapped line.
    double fittingHeight(double width) override;

    // Where the label sits in the cell.
    static constexpr double labelLeading = 2;

private:
    std::optional<ui::AttributedString> message_;
    std::shared_ptr<ui::Label> label_;
};

}  // namespace QVSite
