#pragma once

#include <functional>
#include <vector>

#include "ui/graphics/Geometry.h"

namespace ui {

enum class ScrollDirection { Vertical, Horizontal };

// Lines of items: items flow along a line (left to right when scrolling vertically,
// top to bottom when scrolling horizontally) until it is full, then a new line
// starts. Items of a line are spread to fill it (a lone item is centred), at least
// minimumInteritemSpacing apart; lines are minimumLineSpacing apart.
class CollectionViewFlowLayout {
public:
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;

    struct Result {
        std::vector<std::vector<Rect>> frames;  // by section, then item
        Size contentSize;
    };
    // `sizeOf(section, item)` gives each item's size; `viewSize` is the collection's bounds size.
    Result layout(const std::vector<std::size_t>& itemCounts, Size viewSize,
                  const std::function<Size(std::size_t section, std::size_t item)>& sizeOf) const;
};

}  // namespace ui
