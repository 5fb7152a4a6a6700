#pragma once

#include <memory>
#include <string>

#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/views/View.h"

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

// One row of a table. Custom cells put their subviews in contentView; the standard
// text label, detail label and image view are made when first asked for.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});
    std::string className() const override { return "TableViewCell"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    TableViewCellStyle style() const { return style_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // Called when the table hands this cell out again; overrides reset what a row set.
    virtual void prepareForReuse() { selected_ = highlighted_ = false; }

    // The height the cell's content needs at `width`: the content is laid out at that
    // width and its subviews measured (labels with their real text size), keeping the
    // space above the topmost subview below the lowest one as well.
    virtual double fittingHeight(double width);

    // Set by the table.
    void setSeparator(bool shown, const Color& color) {
        separatorShown_ = shown;
        separatorColor_ = color;
    }
    bool separatorShown() const { return separatorShown_; }

    void layoutSubviews() override;
    void drawContent(Painter& painter) override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    bool separatorShown_ = false;
    Color separatorColor_ = Color(0.78, 0.78, 0.8);
};

}  // namespace ui
