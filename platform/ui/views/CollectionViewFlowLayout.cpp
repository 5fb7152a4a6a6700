/*
 * Turns item counts and sizes into frames, section by section, by filling lines greedily and
 * spreading each line over the available length. One running cursor carries the position across
 * lines and sections, and its final value becomes the content length in the scrolling direction.
 */
#include "ui/views/CollectionViewFlowLayout.h"

#include <algorithm>

namespace ui {

CollectionViewFlowLayout::Result CollectionViewFlowLayout::layout(
    const std::vector<std::size_t>& itemCounts, Size viewSize,
    const std::function<Size(std::size_t, std::size_t)>& sizeOf) const {
    // Worked in (along, across) terms: `along` is the direction items flow in a line,
    // `across` the direction lines follow each other (the scrolling direction).
    bool vertical = scrollDirection == ScrollDirection::Vertical;
    double extent = vertical ? viewSize.width : viewSize.height;
    double leadIn = vertical ? sectionInset.left : sectionInset.top;
    double leadOut = vertical ? sectionInset.right : sectionInset.bottom;
    double crossIn = vertical ? sectionInset.top : sectionInset.left;
    double crossOut = vertical ? sectionInset.bottom : sectionInset.right;
    double available = std::max(0.0, extent - leadIn - leadOut);

    Result result;
    double cursor = 0;  // across
    for (std::size_t s = 0; s < itemCounts.size(); ++s) {
        std::vector<Rect> frames(itemCounts[s]);
        // The insets are added even for a section with no items, so an empty section still takes
        // up crossIn + crossOut.
        cursor += crossIn;
        std::size_t i = 0;
        bool firstLine = true;
        while (i < itemCounts[s]) {
            // Gather one line.
            std::vector<std::size_t> line;
            std::vector<Size> sizes;
            double used = 0;
            while (i < itemCounts[s]) {
                Size sz = sizeOf(s, i);
                double a = vertical ? sz.width : sz.height;
                double need = line.empty() ? a : used + minimumInteritemSpacing + a;
                // The first item is accepted whatever its size; otherwise an oversized one would
                // never be placed and the loop would not end. With 300 available, spacing 10 and
                // items of 100, the needs are 100, 210 and 320, so the third item starts a new
                // line and is asked for its size again there. The 1e-9 absorbs rounding.
                if (!line.empty() && need > available + 1e-9) break;
                used = need;
                line.push_back(i);
                sizes.push_back(sz);
                ++i;
            }
            if (!firstLine) cursor += minimumLineSpacing;
            firstLine = false;
            double thickness = 0;
            double itemsTotal = 0;
            for (auto& sz : sizes) {
                thickness = std::max(thickness, vertical ? sz.height : sz.width);
                itemsTotal += vertical ? sz.width : sz.height;
            }
            double gap = minimumInteritemSpacing;
            double along = leadIn;
            if (line.size() == 1) {
                // An item longer than the line overhangs equally at both ends: 120 in 100 starts
                // 10 before leadIn.
                along = leadIn + (available - itemsTotal) / 2;
            } else {
                // Two items of 100 in 300 get a gap of 100. The last line of a section is spread
                // in the same way.
                gap = std::max(minimumInteritemSpacing, (available - itemsTotal) / (line.size() - 1));
            }
            for (std::size_t k = 0; k < line.size(); ++k) {
                double a = vertical ? sizes[k].width : sizes[k].height;
                double c = vertical ? sizes[k].height : sizes[k].width;
                // Items thinner than the line are centred in it: 40 in a line of 60 sits 10 in.
                double across = cursor + (thickness - c) / 2;
                frames[line[k]] = vertical ? Rect(along, across, a, c) : Rect(across, along, c, a);
                along += a + gap;
            }
            cursor += thickness;
        }
        cursor += crossOut;
        result.frames.push_back(std::move(frames));
    }
    result.contentSize = vertical ? Size{viewSize.width, cursor} : Size{cursor, viewSize.height};
    return result;
}

}  // namespace ui
