#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/views/CellListView.h"
#include "ui/views/CollectionViewCell.h"
#include "ui/views/CollectionViewFlowLayout.h"
#include "ui/views/IndexPath.h"

namespace ui {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual std::size_t numberOfSections(CollectionView&) { return 1; }
    virtual std::size_t numberOfItems(CollectionView&, std::size_t section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, const IndexPath& indexPath) = 0;
};

// Selection and, for the flow layout, item sizes (the layout's itemSize unless overridden).
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual Size sizeForItem(CollectionView& collection, const IndexPath& indexPath);
    virtual void didSelectItem(CollectionView&, const IndexPath&) {}
    // A person's tap on another item took the selection from this one.
    virtual void didDeselectItem(CollectionView&, const IndexPath&) {}
};

// Items placed by a flow layout.
class CollectionView : public CellListView<CollectionViewCell, CollectionViewDataSource, CollectionViewDelegate> {
public:
    explicit CollectionView(Rect frame = {}, CollectionViewFlowLayout layout = {});
    static std::shared_ptr<CollectionView> create(Rect frame = {}, CollectionViewFlowLayout layout = {}) {
        return std::make_shared<CollectionView>(frame, layout);
    }
    std::string className() const override { return "CollectionView"; }

    CollectionViewFlowLayout& layout() { return layout_; }
    void setLayout(const CollectionViewFlowLayout& layout);

    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return listDelegate(); }

    using CellListView::registerClass;
    // Registers a cell class constructed from (frame, reuse identifier).
    template <class Cell>
    void registerClass(const std::string& identifier) {
        registerClass(identifier, [](const std::string& id) { return std::make_shared<Cell>(Rect(), id); });
    }

    std::size_t numberOfItems(std::size_t section) const { return itemCount(section); }
    // In content coordinates; empty for an item that does not exist.
    Rect frameForItem(const IndexPath& indexPath) const;

    std::shared_ptr<CollectionViewCell> cellForItemAt(const IndexPath& indexPath) const {
        return visibleCell(indexPath);
    }
    std::vector<IndexPath> indexPathsForVisibleItems() const { return visibleIndexPaths(); }

    // A person tapping the item: scrolled into view if needed, selected, delegate told
    // (first of the item that lost the selection, then of the tapped one).
    bool tapItem(const IndexPath& indexPath);
    // Selects by code (the delegate hears nothing); `scrollToLeftEdge` brings the item
    // to the leading edge as far as the content allows.
    void selectItem(const IndexPath& indexPath, bool animated, bool scrollToLeftEdge);
    const std::optional<IndexPath>& indexPathForSelectedItem() const { return selectedIndexPath(); }
    void scrollToItem(const IndexPath& indexPath, bool animated = false) { scrollToCell(indexPath, animated); }

protected:
    std::vector<std::size_t> itemCounts(CollectionViewDataSource& source) override;
    std::shared_ptr<CollectionViewCell> cellFromDataSource(CollectionViewDataSource& source,
                                                           const IndexPath& indexPath) override;
    void layoutCells() override;
    Rect cellRect(const IndexPath& indexPath) const override { return frameForItem(indexPath); }
    bool scrollsVertically() const override { return layout_.scrollDirection == ScrollDirection::Vertical; }

private:
    CollectionViewFlowLayout layout_;
    std::vector<std::vector<Rect>> frames_;
};

}  // namespace ui
