#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/IndexPath.h"
#include "ui/ReusePool.h"
#include "ui/ScrollView.h"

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
};

// Items placed by a flow layout. Only items inside the visible rectangle have cells;
// the others' cells wait in a reuse pool.
class CollectionView : public ScrollView {
public:
    explicit CollectionView(Rect frame = {}, CollectionViewFlowLayout layout = {});
    static std::shared_ptr<CollectionView> create(Rect frame = {}, CollectionViewFlowLayout layout = {}) {
        return std::make_shared<CollectionView>(frame, layout);
    }
    std::string className() const override { return "CollectionView"; }

    CollectionViewFlowLayout& layout() { return layout_; }
    void setLayout(const CollectionViewFlowLayout& layout);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return collectionDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& delegate);

    using CellFactory = ReusePool<CollectionViewCell>::Factory;
    void registerClass(const std::string& identifier, CellFactory factory);
    // Registers a cell class constructed from (frame, reuse identifier).
    template <class Cell>
    void registerClass(const std::string& identifier) {
        registerClass(identifier, [](const std::string& id) { return std::make_shared<Cell>(Rect(), id); });
    }
    // A cell that left the screen (prepared for reuse, keeping what it showed), else a
    // new one; null when the identifier was never registered and none waits.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier);
    std::size_t createdCellCount() const { return pool_.createdCount(); }

    void reloadData();
    std::size_t numberOfSections() const { return itemCounts_.size(); }
    std::size_t numberOfItems(std::size_t section) const;
    // In content coordinates; empty for an item that does not exist.
    Rect frameForItem(const IndexPath& indexPath) const;

    std::shared_ptr<CollectionViewCell> cellForItemAt(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;

    // A person tapping the item: scrolled into view if needed, selected, delegate told.
    bool tapItem(const IndexPath& indexPath);
    void scrollToItem(const IndexPath& indexPath, bool animated = false);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    bool valid(const IndexPath& ip) const;
    void tile();
    void recycle(const IndexPath& ip);

    CollectionViewFlowLayout layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
    ReusePool<CollectionViewCell> pool_;
    bool loaded_ = false;
    bool tiling_ = false;
    std::vector<std::size_t> itemCounts_;
    std::vector<std::vector<Rect>> frames_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::optional<IndexPath> selected_;
};

}  // namespace ui
